// Shared libraries opened while running: a function found and called, and
// the loader's reasons for a library or a symbol that is not there.
#include "suite/host/shared_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharedLibrary, FindsAFunctionAndGivesTheLoadersReasons) {
    std::string reason;
    host::SharedLibrary* math = host::OpenSharedLibrary("libm.so.6", &reason);
    ASSERT_NE(math, nullptr) << reason;
    void* address = host::FindSymbol(math, "cos", &reason);
    ASSERT_NE(address, nullptr) << reason;
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(address)(0.0), 1.0);

    EXPECT_EQ(host::FindSymbol(math, "no_such_function", &reason), nullptr);
    EXPECT_NE(reason.find("no_such_function"), std::string::npos) << reason;

    EXPECT_EQ(host::OpenSharedLibrary("libno-such-library.so.9", &reason), nullptr);
    EXPECT_NE(reason.find("libno-such-library.so.9"), std::string::npos) << reason;
}

}  // namespace
