// A held file reading into memory another holding gave up: the file's bytes
// are what it reads, past the file's end its pages read as zeros (a block
// left unwritten between the end and a later write reads as the file will
// hold it), and the memory kept for taking again goes back to the system
// once no file is held. Pages written past the end read as the file holds
// them, whatever the memory held before.
#include "suite/store/held_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "suite/host/page_memory.h"
#include "tests/support/scratch.h"

namespace {

constexpr uint32_t kBlock = 128;

// A piece of page memory full of junk, kept for the next held read.
void KeepJunk() {
    auto* junk = static_cast<unsigned char*>(host::TakePageMemory(host::kHugePageBytes));
    ASSERT_NE(junk, nullptr);
    std::memset(junk, 0xA5, host::kHugePageBytes);
    host::KeepPageMemory(junk, host::kHugePageBytes);
}

TEST(HeldFile, ReadsIntoKeptMemoryAsIntoFreshMemory) {
    testsupport::ScratchDir dir;
    testsupport::CurrentDir cwd(dir.path());
    ASSERT_TRUE(dir.ok() && cwd.ok());
    // Three quarters of a 2 MB group and a part page: the piece read is
    // a kept one, and the file ends inside its last page.
    std::string bytes((3u << 19) + 3 * kBlock, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    ASSERT_TRUE(testsupport::WriteBytes(dir / "HELD.DAT", bytes));
    KeepJunk();

    const int handle = host::OpenFile("HELD.DAT", host::kFileReadWrite, host::kFileRaw);
    ASSERT_GE(handle, 0);
    {
        HeldFile file;
        file.Start(handle, kBlock);
        const uint32_t blocks = static_cast<uint32_t>(bytes.size() / kBlock);
        for (uint32_t n = 1; n <= blocks; ++n) {
            const uint8_t* block = file.Block(n);
            ASSERT_NE(block, nullptr) << n;
            ASSERT_EQ(std::memcmp(block, bytes.data() + (n - 1) * kBlock, kBlock), 0) << n;
        }
        // One block past the end is left out; the one after is written.
        const std::string written(kBlock, 'W');
        file.Write(static_cast<long long>(bytes.size() + kBlock), written.data(), kBlock);
        const uint8_t* gap = file.Block(blocks + 1);
        ASSERT_NE(gap, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(gap), kBlock),
                  std::string(kBlock, '\0'));
        ASSERT_TRUE(file.Flush());
        file.Drop();
    }
    ASSERT_EQ(host::CloseFile(handle), 0);
    EXPECT_EQ(testsupport::ReadBytes(dir / "HELD.DAT"),
              bytes + std::string(kBlock, '\0') + std::string(kBlock, 'W'));
}

TEST(HeldFile, BlocksNoWriteReachedReadAsZeros) {
    testsupport::ScratchDir dir;
    testsupport::CurrentDir cwd(dir.path());
    ASSERT_TRUE(dir.ok() && cwd.ok());
    constexpr long long kPage = 64 * 1024;  // a held page of 128-byte blocks
    std::string expected(kPage, 'f');
    ASSERT_TRUE(testsupport::WriteBytes(dir / "HELD.DAT", expected));
    const int handle = host::OpenFile("HELD.DAT", host::kFileReadWrite, host::kFileRaw);
    ASSERT_GE(handle, 0);
    const auto block = [](char c) { return std::string(kBlock, c); };
    const auto put = [&expected](long long at, const std::string& bytes) {
        if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size(), '\0');
        expected.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
    };
    {
        HeldFile file;
        file.Start(handle, kBlock);
        // Heap memory for a few pages, left full of junk for the pages the
        // writes take (kept from the top of the heap by the guard after it,
        // so it is not given back to the system).
        std::vector<std::shared_ptr<uint8_t[]>> junk;
        for (int i = 0; i < 6; ++i) {
            junk.push_back(std::make_shared_for_overwrite<uint8_t[]>(kPage));
            std::memset(junk.back().get(), 0xA5, kPage);
        }
        const auto guard = std::make_shared_for_overwrite<uint8_t[]>(kPage);
        junk.clear();
        struct Step {
            long long at;
            char c;
        } steps[] = {
            {kPage, 'a'},                    // starts the next page at the end
            {kPage + 3 * kBlock, 'b'},       // two blocks left out
            {4 * kPage, 'c'},                // the rest of the page and two pages left out
            {2 * kPage + 10 * kBlock, 'd'},  // into a page left out
            {3 * kPage, 'e'},                // at the start of a page left out
        };
        for (const Step& step : steps) {
            file.Write(step.at, block(step.c).data(), kBlock);
            put(step.at, block(step.c));
        }
        const uint32_t blocks = static_cast<uint32_t>(expected.size() / kBlock);
        for (uint32_t n = 1; n <= blocks; ++n) {
            const uint8_t* got = file.Block(n);
            ASSERT_NE(got, nullptr) << n;
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(got), kBlock),
                      expected.substr((n - 1) * kBlock, kBlock))
                << "block " << n;
        }
        ASSERT_TRUE(file.Flush());
        file.Drop();
    }
    ASSERT_EQ(host::CloseFile(handle), 0);
    EXPECT_EQ(testsupport::ReadBytes(dir / "HELD.DAT"), expected);
}

TEST(HeldFile, KeptMemoryGoesWhenTheLastHeldFileIsLetGo) {
    testsupport::ScratchDir dir;
    testsupport::CurrentDir cwd(dir.path());
    ASSERT_TRUE(dir.ok() && cwd.ok());
    ASSERT_TRUE(testsupport::WriteBytes(dir / "HELD.DAT", std::string(kBlock, 'x')));
    const int handle = host::OpenFile("HELD.DAT", host::kFileReadWrite, host::kFileRaw);
    ASSERT_GE(handle, 0);
    {
        HeldFile first, second;
        first.Start(handle, kBlock);
        second.Start(handle, kBlock);
        KeepJunk();
        first.Drop();
        // Still a file held: the piece is kept.
        auto* kept = static_cast<unsigned char*>(
            host::TakePageMemory(host::kHugePageBytes, host::PageContents::kAny));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept[0], 0xA5);
        host::KeepPageMemory(kept, host::kHugePageBytes);
        second.Drop();
    }
    ASSERT_EQ(host::CloseFile(handle), 0);
    auto* fresh = static_cast<unsigned char*>(
        host::TakePageMemory(host::kHugePageBytes, host::PageContents::kAny));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], 0);
    host::GivePageMemory(fresh, host::kHugePageBytes);
}

}  // namespace
