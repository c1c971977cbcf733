// libFuzzer target: store operations on damaged record file pairs.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "suite/store/fuzz/fuzz_pair.h"

namespace {

std::string scratch;

void RemoveScratch() {
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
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
