// Page memory: fresh memory reads as zeros and can be written to its last
// byte; with huge pages asked for, whole huge pages start on a huge page's
// boundary, other sizes anywhere. Kept pieces are taken again only where
// any contents will do and the size is theirs, no more of them are kept
// than the limit, and releasing them leaves none.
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

TEST(PageMemory, KeptPiecesAreTakenAgainOnlyByTakesOfAnyContents) {
    constexpr std::size_t kPiece = host::kHugePageBytes;
    const auto take = [](std::size_t size, host::PageContents contents) {
        return static_cast<unsigned char*>(host::TakePageMemory(size, contents));
    };
    unsigned char* junk = take(kPiece, host::PageContents::kZero);
    ASSERT_NE(junk, nullptr);
    std::memset(junk, 0xA5, kPiece);
    host::KeepPageMemory(junk, kPiece);

    // Fresh memory for a take of zeros, or of another size.
    unsigned char* zero = take(kPiece, host::PageContents::kZero);
    unsigned char* other = take(2 * kPiece, host::PageContents::kAny);
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(zero, junk);
    EXPECT_NE(other, junk);
    EXPECT_EQ(zero[0] | zero[kPiece - 1] | other[0], 0);
    host::GivePageMemory(zero, kPiece);
    host::GivePageMemory(other, 2 * kPiece);
    // The kept piece, as it was left, for a take of any contents.
    EXPECT_EQ(take(kPiece, host::PageContents::kAny), junk);
    EXPECT_EQ(junk[kPiece - 1], 0xA5);

    // Beyond the limit, pieces go to the system.
    const std::size_t limit = host::kKeptPageBytes / kPiece;
    host::KeepPageMemory(junk, kPiece);
    for (std::size_t i = 1; i <= limit; ++i) {
        unsigned char* more = take(kPiece, host::PageContents::kZero);
        ASSERT_NE(more, nullptr);
        more[0] = 0xA5;
        host::KeepPageMemory(more, kPiece);
    }
    for (std::size_t i = 0; i <= limit; ++i) {
        unsigned char* again = take(kPiece, host::PageContents::kAny);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again[0], i < limit ? 0xA5 : 0) << i;
        host::GivePageMemory(again, kPiece);
    }

    // Released: nothing is kept.
    unsigned char* last = take(kPiece, host::PageContents::kZero);
    ASSERT_NE(last, nullptr);
    last[0] = 0xA5;
    host::KeepPageMemory(last, kPiece);
    host::ReleaseKeptPageMemory();
    unsigned char* after = take(kPiece, host::PageContents::kAny);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after[0], 0);
    host::GivePageMemory(after, kPiece);
}

}  // namespace
