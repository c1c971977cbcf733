// A scratch pair for the store's tests: a fresh directory made current, a
// fixed clock, a single workstation ("00") unless a test says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "suite/host/clock.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"
#include "tests/support/scratch.h"

// Gives each test its own directory and puts the store's globals (Config, SelectedSet, the write
// and mend flags) into a known state, since they outlive a single test. A test usually calls
// MakePair, then Add for its records, and reads them back with Walk. The byte helpers bypass the
// store and work on the CLIENT files by name, so they do not follow a later UseSet.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ASSERT_TRUE(cwd_.ok());
        clock_.now = host::DateTime{2026, 3, 5, 10, 0, 0, 0};
        host::SetClockSource(&clock_);
        // Four bytes: the three characters and their terminator.
        std::memcpy(Config.StationCode, " 00", 4);
        Config.DataPath[0] = 0;
        StoreWriteFailed = 0;
        MendOnRead = 1;
        ResetRecordSet();
        UseSet("CLIENT");
    }
    // Runs even after a failed assertion in SetUp. The clock source is cleared because clock_ dies
    // with the fixture.
    void TearDown() override {
        SelectedSet.KeepOpen = 0;
        EndAccess();
        MendOnRead = 1;
        host::SetClockSource(nullptr);
    }

    static void UseSet(const char* base) {
        std::strcpy(SelectedSet.BaseName, base);
        std::strcpy(SelectedSet.IndexExt, ".DB1");
        std::strcpy(SelectedSet.DataExt, ".DB2");
        SelectedSet.DataBlockSize = 128;
    }

    // Creates and opens the selected pair in slot 0.
    static void MakePair() {
        // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for
        // fatal failures.
        ASSERT_EQ(CreateRecordFiles(), 0);
        OpenRecordSet(0);
        ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
    }

    static uint16_t Add(const std::string& key, const std::string& text) {
        std::strcpy(SelectedSet.CurrentKey, key.c_str());
        AddRecord(text.c_str());
        return SelectedSet.StoreStatus;
    }

    // Every live record in store order, read through NextRecord/ReadRecord.
    static std::vector<std::pair<std::string, std::string>> Walk() {
        std::vector<std::pair<std::string, std::string>> records;
        SelectedSet.CurrentKey[0] = 0;
        static char text[kRecordBufferSize];
        for (NextRecord(); SelectedSet.StoreStatus == kStoreOk; NextRecord()) {
            ReadRecord(text, sizeof text);
            EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk) << SelectedSet.CurrentKey;
            records.emplace_back(SelectedSet.CurrentKey, text);
            // Ends the walk if damaged links make it go round in circles.
            if (records.size() > 100000) break;
        }
        return records;
    }

    // A failed read gives an empty string, just as an empty file does.
    std::string IndexBytes() const {
        return testsupport::ReadBytes(dir_ / "CLIENT.DB1").value_or("");
    }
    std::string DataBytes() const {
        return testsupport::ReadBytes(dir_ / "CLIENT.DB2").value_or("");
    }
    bool PutIndex(const std::string& bytes) const {
        return testsupport::WriteBytes(dir_ / "CLIENT.DB1", bytes);
    }
    bool PutData(const std::string& bytes) const {
        return testsupport::WriteBytes(dir_ / "CLIENT.DB2", bytes);
    }

    // Must stay declared before cwd_, whose initializer takes its path.
    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_{dir_.path()};
    host::FakeClock clock_;
};

// Low byte first: bytes 34 12 (hex) give 0x1234. The casts keep bytes from 0x80 up from turning
// negative; at + 1 must lie inside bytes.
inline unsigned Word(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The reverse of Word for values up to 0xFFFF; higher bits are lost.
inline std::string WordBytes(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
