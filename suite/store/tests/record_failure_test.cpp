// Failures: writes refused by a file size limit, the 16-bit block number
// limits, and damaged pairs, which end operations with an error status
// instead of looping, reading out of bounds or writing through the damage.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "suite/store/check.h"
#include "suite/store/tests/store_fixture.h"

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

class RecordFailureTest : public StoreTest {
  protected:
    // Runs body in a child process whose files may not grow past limit
    // bytes; returns StoreStatus * 10 + StoreWriteFailed from the child.
    static int UnderFileSizeLimit(rlim_t limit, const std::function<void()>& body) {
        pid_t pid = fork();
        if (pid == 0) {
            struct rlimit rl = {limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(99);
            StoreWriteFailed = 0;
            body();
            _exit(SelectedSet.StoreStatus * 10 + StoreWriteFailed);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }

    void SetCounters(unsigned nextIndex, unsigned nextData) {
        std::string index = IndexBytes();
        index.replace(1408 + 124, 4, WordBytes(nextIndex) + WordBytes(nextData));
        ASSERT_TRUE(PutIndex(index));
    }

    static std::vector<std::string> Check(int expected) {
        std::vector<std::string> messages;
        EXPECT_EQ(CheckRecordFiles(&messages), expected)
            << (messages.empty() ? "no message" : messages[0]);
        return messages;
    }
};

const int kWriteRefused = kStoreWriteError * 10 + 1;

TEST_F(RecordFailureTest, WriteFailuresAreReportedAndLeaveASoundPair) {
    // Keys of 79 characters make 83-byte entries: three need two index
    // blocks, the fourth a third one, while data stays small.
    auto longKey = [](char c) { return std::string(78, 'K') + c; };
    struct Case {
        const char* name;
        std::function<rlim_t(std::size_t indexSize, std::size_t dataSize)> limit;
        std::function<void()> change;
    } cases[] = {
        {"data block append", [](std::size_t, std::size_t data) { return data; },
         [&] { Add(longKey('4'), "four"); }},
        {"index block append", [](std::size_t index, std::size_t) { return index; },
         [&] { Add(longKey('4'), "four"); }},
        {"replace growing", [](std::size_t, std::size_t data) { return data; },
         [&] {
             std::strcpy(SelectedSet.CurrentKey, longKey('1').c_str());
             ReplaceRecord(std::string(400, 'z').c_str());
         }},
        // A disk that fills inside a block lets part of the write through.
        {"data append cut inside a block", [](std::size_t, std::size_t data) { return data + 100; },
         [&] { Add(longKey('4'), std::string(300, 'q')); }},
        {"index append cut inside a block",
         [](std::size_t index, std::size_t) { return index + 50; },
         [&] { Add(longKey('4'), "four"); }},
        {"replace growing cut inside a block",
         [](std::size_t, std::size_t data) { return data + 200; },
         [&] {
             std::strcpy(SelectedSet.CurrentKey, longKey('1').c_str());
             ReplaceRecord(std::string(400, 'z').c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRecordSet();
        UseSet("CLIENT");
        std::remove("CLIENT.DB1");
        MakePair();
        for (char k = '1'; k <= '3'; ++k) ASSERT_EQ(Add(longKey(k), std::string(1, k)), kStoreOk);
        ASSERT_EQ(IndexBytes().size(), 14 * 128u);
        Records before = Walk();
        const std::size_t indexSize = IndexBytes().size(), dataSize = DataBytes().size();
        EXPECT_EQ(UnderFileSizeLimit(c.limit(indexSize, dataSize), c.change), kWriteRefused);
        Check(kPairSound);
        EXPECT_EQ(Walk(), before);
        // The new blocks written before the failure are taken back.
        EXPECT_EQ(IndexBytes().size(), indexSize);
        EXPECT_EQ(DataBytes().size(), dataSize);
        // Without the limit the same change goes through.
        EXPECT_EQ(UnderFileSizeLimit(RLIM_INFINITY, c.change), kStoreOk * 10);
        Check(kPairSound);
    }
}

TEST_F(RecordFailureTest, CreateThatCannotBeWrittenLeavesNothing) {
    EXPECT_EQ(UnderFileSizeLimit(1000, [] { CreateRecordFiles(); }), kWriteRefused);
    EXPECT_FALSE(testsupport::Exists(dir_ / "CLIENT.DB1"));
    EXPECT_FALSE(testsupport::Exists(dir_ / "CLIENT.DB2"));
}

TEST_F(RecordFailureTest, BlockNumbersStopAtTheSixteenBitLimits) {
    MakePair();
    ASSERT_EQ(Add("AAA", "first"), kStoreOk);
    ASSERT_EQ(Add("AAA-2", "second"), kStoreOk);
    SetCounters(15, 65534);  // block 65534 is the last a data link can name

    std::string index = IndexBytes(), data = DataBytes();
    auto refused = [&](const char* what) {
        EXPECT_EQ(SelectedSet.StoreStatus, kStoreWriteError) << what;
        EXPECT_EQ(StoreWriteFailed, 1) << what;
        EXPECT_TRUE(IndexBytes() == index) << what;
        EXPECT_TRUE(DataBytes() == data) << what;
        StoreWriteFailed = 0;
    };
    Add("BBB", std::string(200, 'b'));  // would need 65534 and 65535
    refused("two-block add at 65534");
    std::strcpy(SelectedSet.CurrentKey, "AAA");
    ReplaceRecord(std::string(400, 'a').c_str());
    refused("growing replace");

    ASSERT_EQ(Add("AAB", "fits"), kStoreOk);  // takes block 65534
    index = IndexBytes(), data = DataBytes();
    EXPECT_EQ(Word(index, 1408 + 126), 65535u);
    EXPECT_EQ(data.size(), 65534u * 128);
    Add("AAC", "x");
    refused("add past 65534");
    std::strcpy(SelectedSet.CurrentKey, "AAA");
    ReplaceRecord("same size");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);  // needs no new block

    // The index counter: a new chain needs a block, and 65535 would leave
    // the counter nowhere to go.
    SetCounters(65535, 3);
    index = IndexBytes(), data = DataBytes();
    Add("ZZZ", "new slot");
    refused("new chain at index block 65535");
    SetCounters(65534, 3);
    ASSERT_EQ(Add("ZZZ", "new slot"), kStoreOk);
    EXPECT_EQ(Word(IndexBytes(), 1408 + 124), 65535u);
    EXPECT_EQ(Word(IndexBytes(), 2 * 675), 65534u);
}

// A small pair: AAA (data block 1), AAB (blocks 2-4), five AAC keys
// (blocks 5-9) and BBB (block 10) in slot BB. Slot AA's chain runs over
// blocks 13 and 14, BB's is block 15.
const std::string kFill = std::string("AA") + std::string(18, '-');
const std::string kPastKey = kFill + "5ZZ";

class DamagedPairTest : public RecordFailureTest {
  protected:
    void BuildPair() {
        MakePair();
        const std::string fill(18, '-');
        ASSERT_EQ(Add("AAA", "a"), kStoreOk);
        ASSERT_EQ(Add("AAB", std::string(300, 'b')), kStoreOk);
        for (char c = '1'; c <= '5'; ++c)
            ASSERT_EQ(Add("AAC" + fill + c, std::string(1, c)), kStoreOk);
        ASSERT_EQ(Add("BBB", "c"), kStoreOk);
        ASSERT_EQ(Word(IndexBytes(), 12 * 128 + 126), 14u);
    }

    // Slot AA's entries kFill + '1' .. '4', then kPastKey, whose data block
    // (6) has its high byte one past the chain's only block; BBB after.
    void MakeEntryRunPastItsChain() {
        for (char c = '1'; c <= '4'; ++c) ASSERT_EQ(Add(kFill + c, "x"), kStoreOk);  // data 1-4
        ASSERT_EQ(Add("BBB", "b"), kStoreOk);                                        // data 5
        std::string index = IndexBytes();
        index.replace(12 * 128 + 100, 26, WordBytes(25) + kPastKey + "\x06");
        index.replace(1408 + 126, 2, WordBytes(7));
        ASSERT_TRUE(PutIndex(index));
        std::string record = "the record\xFC";
        record.resize(126, '\0');
        ASSERT_TRUE(PutData(DataBytes() + record + WordBytes(65535)));
    }
};

TEST_F(DamagedPairTest, DamageEndsOperationsWithAStatusAndIsReported) {
    using Bytes = std::string;
    auto word = [](Bytes* file, std::size_t at, unsigned v) { file->replace(at, 2, WordBytes(v)); };
    struct Case {
        const char* name;
        std::function<void(Bytes* index, Bytes* data)> damage;
        std::size_t walked;   // records walked before the walk stops
        uint16_t walkStatus;  // the status that stops it
        const char* badRead;  // the first record whose ReadRecord reports damage
        const char* addKey;   // an add that meets the damage
        const char* phrase;   // in the check's messages
    } cases[] = {
        {"slot into the header", [&](Bytes* i, Bytes*) { word(i, 0, 12); }, 0, kStoreDamaged, "",
         "AAD", "inside the directory"},
        {"slot past the end", [&](Bytes* i, Bytes*) { word(i, 2 * 27, 300); }, 7, kStoreDamaged, "",
         "BBD", "past the end of the index file"},
        {"index cycle", [&](Bytes* i, Bytes*) { word(i, 12 * 128 + 126, 13); }, 6, kStoreDamaged,
         "", "AAD", "cycle"},
        {"index link past the end", [&](Bytes* i, Bytes*) { word(i, 12 * 128 + 126, 400); }, 6,
         kStoreDamaged, "", "AAD", "past the end of the index file"},
        {"impossible length", [&](Bytes* i, Bytes*) { word(i, 12 * 128, 300); }, 0, kStoreDamaged,
         "", "AAD", "impossible length"},
        {"truncated index file", [&](Bytes* i, Bytes*) { i->resize(1000); }, 0, kStoreDamaged, "",
         "AAD", "shorter than its directory"},
        {"data link past the end", [&](Bytes*, Bytes* d) { word(d, 1 * 128 + 126, 900); }, 8,
         kStoreNotFound, "AAB", "", "past the end of the data file"},
        {"data cycle", [&](Bytes*, Bytes* d) { word(d, 2 * 128 + 126, 2); }, 8, kStoreNotFound,
         "AAB", "", "cycle"},
        {"truncated data file", [&](Bytes*, Bytes* d) { d->resize(2 * 128 + 60); }, 8,
         kStoreNotFound, "AAB", "", "past the end of the data file"},
        {"bad space-run code", [&](Bytes*, Bytes* d) { d->replace(0, 3, "\xFBx1"); }, 8,
         kStoreNotFound, "AAA", "", "three digits"},
        {"text end that links on", [&](Bytes*, Bytes* d) { word(d, 126, 2); }, 8, kStoreNotFound,
         "AAA", "", "links on"},
        // Walks must move on: keys out of order, in the wrong slot or with a
        // zero byte would bring a walk back to a key it has passed.
        {"keys out of order", [&](Bytes* i, Bytes*) { (*i)[12 * 128 + 7 + 4] = 'Z'; }, 2,
         kStoreDamaged, "", "", "out of order"},
        {"key in the wrong slot", [&](Bytes* i, Bytes*) { i->replace(14 * 128 + 2, 3, "CCC"); }, 7,
         kStoreDamaged, "", "", "belongs in slot CC"},
        {"key with a zero byte", [&](Bytes* i, Bytes*) { (*i)[12 * 128 + 7 + 4] = 0; }, 1,
         kStoreDamaged, "", "", "zero byte"},
        {"two slots share a chain", [&](Bytes* i, Bytes*) { word(i, 2 * 2, 15); }, 7, kStoreDamaged,
         "", "", "also belongs to the chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRecordSet();
        UseSet("CLIENT");
        std::remove("CLIENT.DB1");
        BuildPair();
        Bytes index = IndexBytes(), data = DataBytes();
        c.damage(&index, &data);
        ASSERT_TRUE(PutIndex(index));
        ASSERT_TRUE(PutData(data));

        std::size_t walked = 0;
        std::string badRead;
        char text[kRecordBufferSize];
        SelectedSet.CurrentKey[0] = 0;
        for (NextRecord(); SelectedSet.StoreStatus == kStoreOk && walked < 20; NextRecord()) {
            ++walked;
            ReadRecord(text, sizeof text);
            if (SelectedSet.StoreStatus == kStoreDamaged && badRead.empty())
                badRead = SelectedSet.CurrentKey;
        }
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(SelectedSet.StoreStatus, c.walkStatus);
        EXPECT_EQ(badRead, c.badRead);
        // Adding into the damaged chain is refused and writes nothing.
        if (*c.addKey != 0) {
            EXPECT_EQ(Add(c.addKey, "d"), kStoreDamaged);
        }
        EXPECT_TRUE(IndexBytes() == index);
        EXPECT_TRUE(DataBytes() == data);

        std::vector<std::string> messages = Check(kPairDamaged);
        bool named = false;
        for (const std::string& m : messages) named |= m.find(c.phrase) != std::string::npos;
        EXPECT_TRUE(named) << (messages.empty() ? "no message" : messages[0]);
    }
}

// Slot AA pointing at slot BB's chain: stepping back from BBB finds the
// same chain again, which must end the walk rather than return BBB.
TEST_F(DamagedPairTest, BackwardWalkThroughASharedChainEnds) {
    BuildPair();
    std::string index = IndexBytes();
    index.replace(0, 2, WordBytes(15));
    ASSERT_TRUE(PutIndex(index));
    std::strcpy(SelectedSet.CurrentKey, "BBB");
    PreviousRecord();
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreDamaged);
}

TEST_F(DamagedPairTest, ReplaceThroughADamagedChainWritesNothing) {
    BuildPair();
    std::string index = IndexBytes(), data = DataBytes();
    data.replace(1 * 128 + 126, 2, WordBytes(4));  // AAB: 2 -> 4 -> ... block 3 skipped
    data.replace(3 * 128 + 126, 2, WordBytes(2));  // 4 -> 2: a cycle
    ASSERT_TRUE(PutData(data));
    std::strcpy(SelectedSet.CurrentKey, "AAB");
    ReplaceRecord(std::string(600, 'r').c_str());
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreDamaged);
    EXPECT_TRUE(IndexBytes() == index);
    EXPECT_TRUE(DataBytes() == data);
}

TEST_F(DamagedPairTest, CounterBehindBlocksInUseIsRefusedForWrites) {
    BuildPair();
    SetCounters(14, 9);  // index block 14 is in use
    std::string index = IndexBytes(), data = DataBytes();
    EXPECT_EQ(Add("AAD" + std::string(30, 'x'), "d"), kStoreDamaged);
    EXPECT_TRUE(IndexBytes() == index);
    EXPECT_TRUE(DataBytes() == data);
    std::vector<std::string> messages = Check(kPairDamaged);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("next free index block is 14"), std::string::npos) << messages[0];
}

// A chain another program left with its last entry running past the last
// block (link 0): the absent byte reads as zero, and the chain is given a fresh zero block
// at the next free index block. The check takes the form as a note.
TEST_F(DamagedPairTest, EntryRunningPastItsChainIsMendedWhenRead) {
    MakePair();
    ASSERT_NO_FATAL_FAILURE(MakeEntryRunPastItsChain());
    PairCheck check;
    ASSERT_EQ(CheckRecordPair(&check), kPairSound);
    ASSERT_EQ(check.notes.size(), 1u);
    EXPECT_NE(check.notes[0].find("runs 1 byte past the end of its chain"), std::string::npos)
        << check.notes[0];
    const std::string& fill = kFill;
    const std::string& key = kPastKey;

    std::strcpy(SelectedSet.CurrentKey, (fill + "4").c_str());
    NextRecord();
    ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(std::string(SelectedSet.CurrentKey), key);
    char text[32];
    ReadRecord(text, sizeof text);
    EXPECT_STREQ(text, "the record");

    std::string mended = IndexBytes();
    ASSERT_EQ(mended.size(), 15 * 128u);  // block 14 is slot BB's
    EXPECT_EQ(Word(mended, 12 * 128 + 126), 15u);
    EXPECT_EQ(mended.substr(14 * 128), std::string(128, '\0'));
    EXPECT_EQ(Word(mended, 1408 + 124), 16u);
    ASSERT_EQ(CheckRecordPair(&check), kPairSound);
    EXPECT_TRUE(check.notes.empty()) << check.notes[0];
}

// With MendOnRead 0 every reading operation takes the entry past the chain's
// end as the mending ones do, and neither file changes; switched back on,
// the next walk mends the chain.
TEST_F(DamagedPairTest, WithMendOnReadOffReadingLeavesThePairByteForByte) {
    MakePair();
    ASSERT_NO_FATAL_FAILURE(MakeEntryRunPastItsChain());
    const std::string index = IndexBytes(), data = DataBytes();
    const Records expected = {{kFill + "1", "x"}, {kFill + "2", "x"},       {kFill + "3", "x"},
                              {kFill + "4", "x"}, {kPastKey, "the record"}, {"BBB", "b"}};
    MendOnRead = 0;
    EXPECT_EQ(Walk(), expected);
    std::strcpy(SelectedSet.CurrentKey, "BBB");
    PreviousRecord();
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(std::string(SelectedSet.CurrentKey), kPastKey);
    // A walk that keeps the files open goes on from the kept position.
    SelectedSet.KeepOpen = 1;
    std::strcpy(SelectedSet.CurrentKey, (kFill + "3").c_str());
    std::vector<std::string> keys;
    for (NextRecord(); SelectedSet.StoreStatus == kStoreOk && keys.size() < 10; NextRecord())
        keys.push_back(SelectedSet.CurrentKey);
    SelectedSet.KeepOpen = 0;
    EndAccess();
    EXPECT_EQ(keys, (std::vector<std::string>{kFill + "4", kPastKey, "BBB"}));
    EXPECT_TRUE(IndexBytes() == index);
    EXPECT_TRUE(DataBytes() == data);

    MendOnRead = 1;
    EXPECT_EQ(Walk(), expected);
    EXPECT_EQ(IndexBytes().size(), index.size() + 128);
    EXPECT_EQ(Word(IndexBytes(), 1408 + 124), Word(index, 1408 + 124) + 1);
    EXPECT_TRUE(DataBytes() == data);
}

// An add into such a chain, before or after the entry that runs past it,
// keeps that entry with its absent byte as zero and links new blocks for
// whatever leaves the chain.
TEST_F(DamagedPairTest, AddIntoAChainWhoseEntryRunsPastItsEnd) {
    for (const std::string& added : {kFill + "0", kFill + "6"}) {
        SCOPED_TRACE(added);
        ResetRecordSet();
        UseSet("CLIENT");
        std::remove("CLIENT.DB1");
        MakePair();
        ASSERT_NO_FATAL_FAILURE(MakeEntryRunPastItsChain());
        ASSERT_EQ(Add(added, "added"), kStoreOk);
        Check(kPairSound);
        Records expected = {{kFill + "1", "x"}, {kFill + "2", "x"},       {kFill + "3", "x"},
                            {kFill + "4", "x"}, {kPastKey, "the record"}, {"BBB", "b"}};
        expected.insert(added < kPastKey ? expected.begin() : expected.end() - 1, {added, "added"});
        EXPECT_EQ(Walk(), expected);
    }
}

}  // namespace
