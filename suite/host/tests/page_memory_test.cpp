// Page memory: fresh memory reads as zeros and can be written to its last
// byte; with huge pages asked for, whole huge pages start on a huge page's
// boundary, other sizes anywhere.
#include "suite/host/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "suite/host/settings.h"

namespace {

TEST(PageMemory, FreshZeroedAndHugePagesAligned) {
    // Read once, at the first piece taken.
    ASSERT_EQ(setenv("SUITE_MEMORY_HUGEPAGES", "on", 1), 0);
    host::ReloadSettings();
    struct Case {
        std::size_t size;
        bool aligned;
    };
    const Case cases[] = {
        {4096, false},
        {64 * 1024 + 128, false},
        {host::kHugePageBytes, true},
        {3 * host::kHugePageBytes, true},
    };
    for (const Case& c : cases) {
        auto* memory = static_cast<unsigned char*>(host::TakePageMemory(c.size));
        ASSERT_NE(memory, nullptr) << c.size;
        if (c.aligned) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % host::kHugePageBytes, 0u)
                << c.size;
        }
        for (std::size_t at : {std::size_t{0}, c.size / 2, c.size - 1})
            EXPECT_EQ(memory[at], 0) << c.size << " at " << at;
        // Every byte is there to be written.
        std::memset(memory, 0xA5, c.size);
        EXPECT_EQ(memory[c.size - 1], 0xA5);
        host::GivePageMemory(memory, c.size);
    }
    EXPECT_EQ(host::TakePageMemory(0), nullptr);
}

}  // namespace
