// Writes the store fuzz target's seed inputs into a directory:
//   make_fuzz_seeds DIR
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "suite/store/fuzz/fuzz_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    // Resolved before chdir, since a relative DIR would otherwise point into the scratch
    // directory.
    std::filesystem::path out = std::filesystem::absolute(argv[1]);
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/store-seeds-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
    int status = 0;
    for (const auto& [name, input] : MakeFuzzSeeds()) {
        std::ofstream file(out / name, std::ios::binary);
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
        // A failed write, or a DIR that doesn't exist, makes the exit status 1, but the remaining
        // seeds are still tried.
        if (!file) status = 1;
        std::printf("%s: %zu bytes\n", name.c_str(), input.size());
    }
    std::error_code ignored;
    std::filesystem::remove_all(tmpl, ignored);
    return status;
}
