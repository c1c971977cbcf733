// The record operations: walking in store order, adding, replacing,
// deleting, set slots, reading into short buffers, field copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "suite/store/check.h"
#include "suite/store/tests/store_fixture.h"

namespace {

using RecordAccessTest = StoreTest;
using Records = std::vector<std::pair<std::string, std::string>>;

std::string Key() {
    return SelectedSet.CurrentKey;
}

void Next(const std::string& from) {
    std::strcpy(SelectedSet.CurrentKey, from.c_str());
    NextRecord();
}

void Previous(const std::string& from) {
    std::strcpy(SelectedSet.CurrentKey, from.c_str());
    PreviousRecord();
}

std::string ReadText() {
    static char text[kRecordBufferSize];
    ReadRecord(text, sizeof text);
    return text;
}

void ExpectSound() {
    std::vector<std::string> messages;
    EXPECT_EQ(CheckRecordFiles(&messages), kPairSound) << (messages.empty() ? "" : messages[0]);
}

TEST_F(RecordAccessTest, EmptyStoreHasNoFirstOrPreviousRecord) {
    MakePair();
    Next("");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreNotFound);
    EXPECT_EQ(Key(), "");
    Previous("ABC");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreNotFound);
    EXPECT_EQ(Key(), "");
    EXPECT_STREQ(SelectedSet.EntryKey, "");
}

TEST_F(RecordAccessTest, StoreOrderFollowsDirectorySlotsThenBytes) {
    MakePair();
    // Added in no particular order; walked by slot (digits among letters,
    // everything else with Z), then by unsigned bytes within a chain.
    const char* keys[] = {"b1x", "1ab",    "Zed", "aaa", "AAB", "~xy", "9zz",
                          " sp", "\xE9tc", "ZZZ", "Bbb", "BAA", "0aa"};
    for (const char* k : keys) ASSERT_EQ(Add(k, std::string("text of ") + k), kStoreOk) << k;
    std::vector<std::string> walked;
    for (auto& record : Walk()) {
        walked.push_back(record.first);
        EXPECT_EQ(record.second, "text of " + record.first);
    }
    std::vector<std::string> expected = {
        "0aa",    "AAB", "aaa",  // slot AA: '0' is A; bytes order the chain
        "1ab",    "BAA",         // slot BA
        "Bbb",    "b1x",         // slot BB
        "9zz",                   // slot JZ
        "Zed",    " sp",         // slots ZE, ZS: a space is Z
        "\xE9tc", "~xy",         // slots ZT, ZX
        "ZZZ",
    };
    EXPECT_EQ(walked, expected);
}

TEST_F(RecordAccessTest, NextAndPreviousStepThroughChainsAndSlots) {
    MakePair();
    for (const char* k : {"AA1", "AA3", "AA5", "ACA"}) ASSERT_EQ(Add(k, k), kStoreOk);

    Next("AA3");
    EXPECT_EQ(Key(), "AA5");
    EXPECT_EQ(ReadText(), "AA5");
    Next("AA5");
    EXPECT_EQ(Key(), "ACA");  // across to the next slot
    // A key that is not there: the entry that ended the search is passed
    // over and the one after it returned.
    Next("AA2");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(Key(), "AA5");

    // From the last record: the end, still on the last key, which ReadRecord
    // then reads.
    Next("ACA");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreNotFound);
    EXPECT_EQ(Key(), "ACA");
    EXPECT_EQ(ReadText(), "ACA");

    Previous("ACA");
    EXPECT_EQ(Key(), "AA5");  // back into the previous slot's chain
    Previous("AA5");
    EXPECT_EQ(Key(), "AA3");
    Previous("AA1");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(Key(), "AA1");  // the first record stays first
    Previous("AB0");
    EXPECT_EQ(Key(), "AA1");  // not found: the first record
    EXPECT_EQ(ReadText(), "AA1");
}

TEST_F(RecordAccessTest, WalksPassOverDeletedEntries) {
    MakePair();
    for (const char* k : {"AA1", "AA2", "AA3", "AA4"}) ASSERT_EQ(Add(k, k), kStoreOk);
    std::strcpy(SelectedSet.CurrentKey, "AA2");
    ASSERT_EQ(DeleteRecord(), kStoreOk);
    std::strcpy(SelectedSet.CurrentKey, "AA3");
    ASSERT_EQ(DeleteRecord(), kStoreOk);
    EXPECT_EQ(Key(), "AA4");

    Previous("AA4");
    EXPECT_EQ(Key(), "AA1");
    Next("AA1");
    EXPECT_EQ(Key(), "AA4");
    Records expected = {{"AA1", "AA1"}, {"AA4", "AA4"}};
    EXPECT_EQ(Walk(), expected);
}

TEST_F(RecordAccessTest, AddIsBlockedByAKeyItBegins) {
    MakePair();
    ASSERT_EQ(Add("ABCD", "long"), kStoreOk);
    std::string index = IndexBytes(), data = DataBytes();
    EXPECT_EQ(Add("ABC", "short"), kStoreNotFound);
    EXPECT_EQ(Add("ABCD", "again"), kStoreNotFound);
    EXPECT_EQ(IndexBytes(), index);
    EXPECT_EQ(DataBytes(), data);

    // The other way round both go in, the shorter key first.
    ResetRecordSet();
    UseSet("OTHER");
    MakePair();
    ASSERT_EQ(Add("ABC", "short"), kStoreOk);
    ASSERT_EQ(Add("ABCD", "long"), kStoreOk);
    Records expected = {{"ABC", "short"}, {"ABCD", "long"}};
    EXPECT_EQ(Walk(), expected);
}

TEST_F(RecordAccessTest, ReplaceShorterKeepsOneBlockAndLongerContinuesAtTheEnd) {
    MakePair();
    ASSERT_EQ(Add("AAA", std::string(300, 'a')), kStoreOk);  // blocks 1..3
    ASSERT_EQ(Add("BBB", "b"), kStoreOk);                    // block 4

    std::strcpy(SelectedSet.CurrentKey, "AAA");
    ReplaceRecord("short");
    ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
    std::string data = DataBytes();
    ASSERT_EQ(data.size(), 4 * 128u);  // the two abandoned blocks stay
    EXPECT_EQ(data.substr(0, 6), "short\xFC");
    EXPECT_EQ(Word(data, 126), 65535u);

    std::strcpy(SelectedSet.CurrentKey, "BBB");
    ReplaceRecord(std::string(260, 'b').c_str());
    ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
    data = DataBytes();
    ASSERT_EQ(data.size(), 6 * 128u);
    EXPECT_EQ(Word(data, 3 * 128 + 126), 5u);  // block 4 -> first new block
    EXPECT_EQ(Word(data, 4 * 128 + 126), 0u);
    EXPECT_EQ(Word(data, 5 * 128 + 126), 65535u);
    EXPECT_EQ(Word(IndexBytes(), 1408 + 126), 7u);

    Records expected = {{"AAA", "short"}, {"BBB", std::string(260, 'b')}};
    EXPECT_EQ(Walk(), expected);
    ExpectSound();
}

// Texts and chains far longer than one read of a few kilobytes, texts of
// every byte value the stored form carries, space runs across block
// boundaries, and data chains that jump back and forth through the file
// after replaces: every record reads back whole.
TEST_F(RecordAccessTest, LongTextsAndChainsReadBackWhole) {
    MakePair();
    std::mt19937 random(11);
    auto text = [&random](std::size_t size) {
        std::string t(size, ' ');
        for (std::size_t i = 0; i < size;) {
            // Short pieces of text in the first half, long ones after.
            if (random() % (i < size / 2 ? 8 : 300) == 0) {
                i += 1 + random() % 140;  // a space run, often over a block's end
                continue;
            }
            unsigned char c;
            do c = static_cast<unsigned char>(1 + random() % 255);
            while (c == ' ' || c == kSpaceRunCode || c == kRecordEndMark);
            t[i++] = static_cast<char>(c);
        }
        return t;
    };
    std::map<std::string, std::string> model;
    // One slot with many long keys: its index chain runs to some 40 blocks.
    for (int i = 0; i < 60; ++i) {
        std::string key = "KL" + std::to_string(1000 + i) + std::string(73, 'k');
        model[key] = text(1 + random() % 300);
        ASSERT_EQ(Add(key, model[key]), kStoreOk);
    }
    const std::size_t sizes[] = {4031, 4032, 4033, 8190, 16500, kRecordBufferSize - 1};
    for (std::size_t size : sizes) {
        std::string key = "KM" + std::to_string(size);
        model[key] = text(size);
        ASSERT_EQ(Add(key, model[key]), kStoreOk);
    }
    // Grow some records in turn, so that their chains continue at the end
    // of the file, past each other's blocks.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : {4031u, 4033u, 16500u}) {
            std::string key = "KM" + std::to_string(size);
            model[key] = text(size + 2000 * (round + 1));
            if (model[key].size() >= static_cast<std::size_t>(kRecordBufferSize))
                model[key].resize(kRecordBufferSize - 1);
            std::strcpy(SelectedSet.CurrentKey, key.c_str());
            ReplaceRecord(model[key].c_str());
            ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk) << key;
        }
    }
    EXPECT_EQ(Walk(), Records(model.begin(), model.end()));
    ExpectSound();
}

TEST_F(RecordAccessTest, ReplaceAndDeleteNeedTheWholeKey) {
    MakePair();
    ASSERT_EQ(Add("SMITHSON", "keep"), kStoreOk);
    std::string index = IndexBytes(), data = DataBytes();
    std::strcpy(SelectedSet.CurrentKey, "SMITH");
    ReplaceRecord("other");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreNotFound);
    std::strcpy(SelectedSet.CurrentKey, "SMITH");
    EXPECT_EQ(DeleteRecord(), kStoreNotFound);
    EXPECT_EQ(IndexBytes(), index);
    EXPECT_EQ(DataBytes(), data);
}

TEST_F(RecordAccessTest, DeleteMarksTheThirdKeyByteAndMovesToTheNextLiveKey) {
    MakePair();
    for (const char* k : {"AAA", "AAB", "ACA"}) ASSERT_EQ(Add(k, k), kStoreOk);
    std::strcpy(SelectedSet.CurrentKey, "AAB");
    EXPECT_EQ(DeleteRecord(), kStoreOk);
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(Key(), "ACA");  // the end of the chain: on to the next slot
    EXPECT_EQ(IndexBytes().substr(12 * 128 + 7 + 2, 3), "AA\xFF");

    // The last record of the store: marked, but nothing follows.
    std::strcpy(SelectedSet.CurrentKey, "ACA");
    EXPECT_EQ(DeleteRecord(), kStoreOk);
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreNotFound);
    std::strcpy(SelectedSet.CurrentKey, "ACA");
    EXPECT_EQ(DeleteRecord(), kStoreNotFound);

    Records expected = {{"AAA", "AAA"}};
    EXPECT_EQ(Walk(), expected);
    // A deleted key can be added again; the old entry stays in place.
    EXPECT_EQ(Add("AAB", "new"), kStoreOk);
    expected = {{"AAA", "AAA"}, {"AAB", "new"}};
    EXPECT_EQ(Walk(), expected);
    ExpectSound();
}

TEST_F(RecordAccessTest, DeleteMarkGoesIntoTheNextBlockForAnEntryInTheLastFourBytes) {
    MakePair();
    // Four 25-byte entries and a 22-byte one: the sixth starts in byte 122.
    for (char c = '1'; c <= '4'; ++c)
        ASSERT_EQ(Add(std::string("AA") + std::string(18, '-') + c, "x"), kStoreOk);
    ASSERT_EQ(Add(std::string("AA") + std::string(13, '-') + "5ZZ", "x"), kStoreOk);
    ASSERT_EQ(Add("AAZ", "last"), kStoreOk);
    std::string before = IndexBytes();
    ASSERT_EQ(before.substr(12 * 128 + 122, 4), std::string("\x05\0AA", 4));
    ASSERT_EQ(before[13 * 128], 'Z');

    std::strcpy(SelectedSet.CurrentKey, "AAZ");
    EXPECT_EQ(DeleteRecord(), kStoreOk);
    std::string after = IndexBytes();
    EXPECT_EQ(after.substr(12 * 128, 128), before.substr(12 * 128, 128));
    EXPECT_EQ(static_cast<unsigned char>(after[13 * 128]), 255u);
    EXPECT_EQ(Walk().size(), 5u);
}

TEST_F(RecordAccessTest, TextsTheStoredFormCannotCarryAreRefused) {
    MakePair();
    EXPECT_EQ(Add("AAA", "has \xFB code"), kStoreRefused);
    EXPECT_EQ(Add("AAA", "has \xFC mark"), kStoreRefused);
    EXPECT_EQ(Add("AA\xFF", "looks deleted"), kStoreRefused);
    EXPECT_EQ(DataBytes(), "");
    EXPECT_EQ(IndexBytes().size(), 1536u);
}

TEST_F(RecordAccessTest, ReadRecordNeverWritesPastTheBuffer) {
    MakePair();
    ASSERT_EQ(Add("AAA", "abc" + std::string(20, ' ') + "defghij"), kStoreOk);
    struct Case {
        std::size_t size;
        std::string text;
        uint16_t status;
    } cases[] = {
        {1, "", kStoreTruncated},
        {3, "ab", kStoreTruncated},
        {10, "abc      ", kStoreTruncated},  // cut inside a space run
        {30, "abc" + std::string(20, ' ') + "defghi", kStoreTruncated},
        {31, "abc" + std::string(20, ' ') + "defghij", kStoreOk},
    };
    for (const Case& c : cases) {
        std::string buffer(c.size + 8, '#');
        ReadRecord(buffer.data(), c.size);
        EXPECT_EQ(SelectedSet.StoreStatus, c.status) << c.size;
        EXPECT_EQ(std::string(buffer.c_str()), c.text) << c.size;
        EXPECT_EQ(buffer.substr(c.size), std::string(8, '#')) << c.size;
    }
}

TEST_F(RecordAccessTest, SlotsKeepEachPairsPositionAcrossSwitches) {
    MakePair();
    for (const char* k : {"AAA", "BBB", "CCC"}) ASSERT_EQ(Add(k, k), kStoreOk);
    SaveRecordSet(0);
    UseSet("CTEMP");
    ASSERT_EQ(CreateRecordFiles(), 0);
    OpenRecordSet(1);
    SaveRecordSet(1);

    // Copy slot 0 into slot 1 the way the reorganisation does.
    char text[kRecordBufferSize];
    SelectRecordSet(0);
    SelectedSet.CurrentKey[0] = 0;
    for (;;) {
        NextRecord();
        if (SelectedSet.StoreStatus != kStoreOk) break;
        ReadRecord(text, sizeof text);
        std::string key = SelectedSet.CurrentKey;
        SaveRecordSet(0);
        SelectRecordSet(1);
        std::strcpy(SelectedSet.CurrentKey, key.c_str());
        AddRecord((std::string(text) + "!").c_str());
        ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
        SaveRecordSet(1);
        SelectRecordSet(0);
    }
    EXPECT_EQ(Key(), "CCC");
    EXPECT_STREQ(SelectedSet.BaseName, "CLIENT");
    CloseRecordSet();
    SelectRecordSet(1);
    Records expected = {{"AAA", "AAA!"}, {"BBB", "BBB!"}, {"CCC", "CCC!"}};
    EXPECT_EQ(Walk(), expected);
    CloseRecordSet();

    SelectRecordSet(5);
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreRefused);
}

TEST_F(RecordAccessTest, KeepOpenHoldsTheFilesBetweenOperations) {
    MakePair();
    for (const char* k : {"AAA", "AAB", "BBB"}) ASSERT_EQ(Add(k, k), kStoreOk);
    SelectedSet.KeepOpen = 1;
    std::vector<std::string> keys;
    SelectedSet.CurrentKey[0] = 0;
    for (NextRecord(); SelectedSet.StoreStatus == kStoreOk; NextRecord()) {
        EXPECT_EQ(SelectedSet.FilesOpen, 1);
        EXPECT_EQ(ReadText(), Key());
        keys.push_back(Key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"AAA", "AAB", "BBB"}));
    EXPECT_EQ(SelectedSet.FilesOpen, 1);
    CloseRecordSet();
    EXPECT_EQ(SelectedSet.FilesOpen, 0);
    EXPECT_EQ(SelectedSet.KeepOpen, 0);
    EXPECT_EQ(SelectedSet.IndexFile, -1);
}

TEST_F(RecordAccessTest, CloseWritesTodayAndTheHeaderText) {
    std::strcpy(SelectedSet.HeaderText, "FIRST");
    MakePair();
    clock_.now = host::DateTime{2027, 11, 30, 8, 0, 0, 0};
    std::strcpy(SelectedSet.HeaderText, "NEW");
    CloseRecordSet();
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(SelectedSet.Open, 0);
    std::string header = IndexBytes().substr(1408);
    EXPECT_EQ(header.substr(36, 9), std::string("05/03/26\0", 9));
    EXPECT_EQ(header.substr(45, 9), std::string("30/11/27\0", 9));
    EXPECT_EQ(header.substr(54, 6), std::string("NEW\0T\0", 6));
    CloseRecordSet();  // not open: nothing
    EXPECT_EQ(IndexBytes().substr(1408), header);
}

TEST_F(RecordAccessTest, OpeningAMissingPairFails) {
    OpenRecordSet(2);
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreNotFound);
    EXPECT_EQ(SelectedSet.Open, 0);
    Next("");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreAccessFailed);
}

TEST_F(RecordAccessTest, EmptyKeyAddIsTheFatalError) {
    MakePair();
    static std::string shown;
    shown.clear();
    SetStoreFatalHandler([](const char* message) { shown = message; });
    SelectedSet.CurrentKey[0] = 0;
    AddRecord("text");
    SetStoreFatalHandler(nullptr);
    EXPECT_EQ(shown, "WARNING - Error writing data please report to Support Line");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreWriteError);
    EXPECT_EQ(StoreWriteFailed, 1);
    EXPECT_EQ(DataBytes(), "");
    EXPECT_EQ(IndexBytes().size(), 1536u);
}

TEST_F(RecordAccessTest, DefaultFatalHandlerEndsTheProgramWithTheMessage) {
    MakePair();
    SelectedSet.CurrentKey[0] = 0;
    EXPECT_EXIT(AddRecord("text"), ::testing::ExitedWithCode(1),
                "WARNING - Error writing data please report to Support Line");
}

// Random adds, replaces and deletes with keys of every length in a few
// slots, so entries straddle block boundaries at every offset, against a
// plain map; the pair must stay sound throughout.
TEST_F(RecordAccessTest, RandomChangesMatchAModel) {
    MakePair();
    std::map<std::string, std::string> model;
    std::mt19937 random(7);
    auto pick = [&random](const char* set) { return set[random() % std::strlen(set)]; };
    for (int round = 0; round < 800; ++round) {
        std::string key{pick("Aa1"), pick("Bb"), pick("CD")};
        key.resize(3 + random() % 40, 'x');
        for (std::size_t i = 3; i < key.size(); ++i) key[i] = pick("xyz-\t");
        std::string text(random() % 400, ' ');
        for (char& c : text)
            if (random() % 3 == 0) c = pick("abc");
        std::strcpy(SelectedSet.CurrentKey, key.c_str());
        int op = static_cast<int>(random() % 10);
        if (op < 6) {
            bool blocked = false;
            for (auto& [k, v] : model) blocked |= k.compare(0, key.size(), key) == 0;
            AddRecord(text.c_str());
            ASSERT_EQ(SelectedSet.StoreStatus, blocked ? kStoreNotFound : kStoreOk) << key;
            if (!blocked) model[key] = text;
        } else if (op < 8) {
            ReplaceRecord(text.c_str());
            ASSERT_EQ(SelectedSet.StoreStatus, model.count(key) ? kStoreOk : kStoreNotFound);
            if (model.count(key)) model[key] = text;
        } else {
            if (!model.empty() && op == 9) {
                auto it = model.begin();
                std::advance(it, random() % model.size());
                key = it->first;
                std::strcpy(SelectedSet.CurrentKey, key.c_str());
            }
            ASSERT_EQ(DeleteRecord(), model.count(key) ? kStoreOk : kStoreNotFound) << key;
            model.erase(key);
        }
        ExpectSound();
    }
    Records expected(model.begin(), model.end());
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return SlotOfKey(a.first.c_str()) < SlotOfKey(b.first.c_str());
    });
    EXPECT_EQ(Walk(), expected);
    ExpectSound();
}

TEST_F(RecordAccessTest, FreeDiskSpaceOfTheCurrentDriveAndOfAnUnknownOne) {
    FreeDiskSpace(0);
    EXPECT_GT(FreeBytes, 0u);
    EXPECT_GT(FreeClusters, 0u);
    EXPECT_GE(FreeClusters, FreeBytes / kClusterBytes);
    FreeDiskSpace(99);  // no such drive
    EXPECT_EQ(FreeBytes, 0u);
    EXPECT_EQ(FreeClusters, 0u);
}

TEST(CopyFieldTest, CopiesUpToTheFieldsEnd) {
    struct Case {
        const char* source;
        uint16_t terminate;
        std::size_t size;
        const char* copied;
        int result;
    } cases[] = {
        {"SMITH\tJOHN", 1, 20, "SMITH", 6},
        {"ONE\nTWO", 1, 20, "ONE", 4},
        {"PAGE\fNEXT", 1, 20, "PAGE", 5},
        {"NO END", 1, 20, "NO END", 7},  // ends at the terminator
        {"\tEMPTY", 1, 20, "", 1},
        {"TOOLONGFIELD\t", 1, 5, "TOOL", 13},  // cut to the target
        {"ABC\tD", 0, 20, "ABC", 4},
    };
    for (const Case& c : cases) {
        char target[24];
        std::memset(target, '#', sizeof target);
        SelectedSet.TerminateFields = c.terminate;
        EXPECT_EQ(CopyField(c.source, target, c.size), c.result) << c.source;
        std::size_t n = std::strlen(c.copied);
        EXPECT_EQ(std::string(target, n), c.copied) << c.source;
        EXPECT_EQ(target[n], c.terminate ? '\0' : '#') << c.source;
        EXPECT_EQ(target[c.size], '#') << c.source;
    }
    SelectedSet.TerminateFields = 0;
}

}  // namespace
