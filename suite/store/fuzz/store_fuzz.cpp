// libFuzzer target: store operations on damaged record file pairs.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "suite/store/fuzz/fuzz_pair.h"

namespace {

std::string scratch;

void RemoveScratch() {
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The run works in a scratch directory: corpus directories and inputs
    // named on the command line are made absolute first. (The program itself
    // must be named by an absolute path for -fork and -minimize_crash, which
    // run it again; libFuzzer does not let argv[0] be changed.)
    static std::vector<std::string> absolute;
    absolute.reserve(static_cast<std::size_t>(*argc));
    for (int i = 1; i < *argc; ++i) {
        char* arg = (*argv)[i];
        if (arg[0] == '-' || arg[0] == '/') continue;
        absolute.push_back(std::filesystem::absolute(arg).string());
        (*argv)[i] = absolute.back().data();
    }
    // The pair is rewritten for every input: keep it in memory when we can.
    std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    tmpl += "/store-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
        std::perror("store fuzz: scratch directory");
        abort();
    }
    scratch = tmpl;
    atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string failure = RunFuzzPair(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "store fuzz: %s\n", failure.c_str());
        abort();
    }
    return 0;
}
