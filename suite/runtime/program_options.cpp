// --help, --version and unknown options, the same for every program.
#include "suite/runtime/program_options.h"

#include <cstdio>
#include <cstring>

#include "suite/host/version.h"

// Answers the common command-line options in two passes over the arguments, and reports either an
// exit status or -1 to carry on.
void PrintVersion(const char* program) {
    std::printf("%s (%s) %s\n", program, SUITE_PACKAGE_NAME, SUITE_VERSION);
}

int StandardOptions(int argc, char** argv, const char* program, const char* usage,
                    const char* const* known) {
    // Help and version are sought first, so "--bad --help" prints the usage and returns 0 instead
    // of 2.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            PrintVersion(program);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') continue;
        bool listed = false;
        // With known null the loop never runs, so an argument starting with '-' is refused here.
        for (const char* const* k = known; k != nullptr && *k != nullptr; ++k)
            listed = listed || std::strcmp(arg, *k) == 0;
        if (listed) continue;
        std::fprintf(stderr, "%s: unknown option %s\n%s", program, arg, usage);
        return 2;
    }
    return -1;
}
