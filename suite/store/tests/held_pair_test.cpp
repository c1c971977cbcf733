// Held sets (KeepOpen 1): the same operations give the same files byte for
// byte as one operation at a time, whatever they are and however much is
// written, and whenever the held blocks are given up; a failed write-through (or close) is reported
// as a failed write and leaves the pair as it was written through last; the held files and locks
// are kept through CloseRecordSetHeld and let go by ReleaseRecordSet.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "suite/store/check.h"
#include "suite/store/tests/store_fixture.h"

namespace {

class HeldPairTest : public StoreTest {
  protected:
    std::string Bytes(const std::string& name) const {
        return testsupport::ReadBytes(dir_ / name).value_or("<none>");
    }
    static void Terminal(const char* number) {
        Config.StationCode[0] = ' ';
        std::memcpy(Config.StationCode + 1, number, 3);
    }
};

// A key of the given length in slot (a, b), ordered by n within the slot.
std::string KeyOf(char a, char b, int n, std::size_t length) {
    char head[16];
    std::snprintf(head, sizeof head, "%c%c%05d", a, b, n);
    std::string key = head;
    while (key.size() < length) key += static_cast<char>('a' + key.size() % 26);
    return key.substr(0, std::max<std::size_t>(length, 3));
}

// A text of about size bytes with runs of spaces of every length.
std::string TextOf(int n, std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "w" + std::to_string(n) + std::string(i % 9, ' ');
    return text.substr(0, size);
}

struct Step {
    enum Kind { kAdd, kReplace, kDelete, kWalk, kFlush, kDrop } kind;
    std::string key;
    std::string text;
};
using Script = std::vector<Step>;

// Runs script on the selected set; the statuses (and the walks' keys).
std::vector<std::string> RunScript(const Script& script) {
    std::vector<std::string> seen;
    static char text[kRecordBufferSize];
    for (const Step& step : script) {
        std::strcpy(SelectedSet.CurrentKey, step.key.c_str());
        switch (step.kind) {
            case Step::kAdd:
                AddRecord(step.text.c_str());
                break;
            case Step::kReplace:
                ReplaceRecord(step.text.c_str());
                break;
            case Step::kDelete:
                DeleteRecord();
                break;
            case Step::kFlush:
                FlushRecordSet();
                break;
            case Step::kDrop:
                DropHeldBlocks();
                break;
            case Step::kWalk:
                // From the first record: a held set goes on from its kept
                // position unless told there is none.
                SelectedSet.CurrentKey[0] = 0;
                SelectedSet.CurrentBlock = 0;
                for (NextRecord(); SelectedSet.StoreStatus == kStoreOk; NextRecord()) {
                    ReadRecord(text, sizeof text);
                    seen.push_back(std::string(SelectedSet.CurrentKey) + "=" + text);
                }
                break;
        }
        seen.push_back(std::to_string(SelectedSet.StoreStatus));
    }
    return seen;
}

Script InStoreOrder(int count, std::size_t textSize) {
    Script script;
    for (int n = 0; n < count; ++n) {
        const char a = static_cast<char>('A' + n / 200 % 26),
                   b = static_cast<char>('A' + n / 40 % 5);
        // Key lengths 3 .. 79 put entries' ends at every offset of a block.
        script.push_back(
            {Step::kAdd, KeyOf(a, b, n, 3 + n * 7 % 77), TextOf(n, textSize + n % 300)});
    }
    return script;
}

TEST_F(HeldPairTest, HeldOperationsWriteThePairByteForByteAsSingleOnes) {
    Script mixed = InStoreOrder(120, 40);
    // Out of order, a prefix of a key (refused), a key an existing one
    // begins, changes of the chain between adds into it, and walks.
    Script more = {{Step::kAdd, "AA0000", "before the first"},
                   {Step::kAdd, "AA00001", "a prefix exists: refused"},
                   {Step::kDelete, mixed[119].key, ""},
                   {Step::kAdd, mixed[119].key + "z", "after the deleted last"},
                   {Step::kAdd, mixed[119].key + "zz", "and after that"},
                   {Step::kReplace, mixed[118].key, TextOf(7, 900)},
                   // Blocks given up with writes not yet flushed: those stay.
                   {Step::kDrop, "", ""},
                   {Step::kWalk, "", ""},
                   {Step::kAdd, "ZZZ", "a new chain"},
                   {Step::kFlush, "", ""},
                   {Step::kDrop, "", ""},
                   {Step::kWalk, "", ""},
                   {Step::kAdd, "ZZZZ", "after the flush"},
                   {Step::kReplace, "ZZZ", "shorter"},
                   {Step::kDelete, "AA0000", ""},
                   {Step::kAdd, "AA0000", "again"},
                   {Step::kWalk, "", ""}};
    mixed.insert(mixed.end(), more.begin(), more.end());
    Script reversed = InStoreOrder(150, 10);
    std::reverse(reversed.begin(), reversed.end());
    struct Case {
        const char* name;
        Script script;
    } cases[] = {
        {"store order, written through several times", InStoreOrder(3000, 120)},
        {"mixed changes", mixed},
        {"reverse order", reversed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> seen[2];
        for (int held = 0; held < 2; ++held) {
            const std::string base = held ? "HELD" : "SINGLE";
            std::remove((base + ".DB1").c_str());
            std::remove((base + ".DB2").c_str());
            ResetRecordSet();
            UseSet(base.c_str());
            MakePair();
            SelectedSet.KeepOpen = static_cast<uint16_t>(held);
            seen[held] = RunScript(c.script);
            CloseRecordSet();
            EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
            EXPECT_EQ(SelectedSet.FilesOpen, 0);
        }
        EXPECT_EQ(StoreWriteFailed, 0);
        EXPECT_EQ(seen[0].size(), seen[1].size());
        for (std::size_t i = 0; i < seen[0].size() && i < seen[1].size(); ++i)
            EXPECT_EQ(seen[0][i], seen[1][i]) << "step " << i;
        EXPECT_TRUE(Bytes("SINGLE.DB1") == Bytes("HELD.DB1"));
        EXPECT_TRUE(Bytes("SINGLE.DB2") == Bytes("HELD.DB2"));
        ResetRecordSet();
        UseSet("HELD");
        PairCheck check;
        EXPECT_EQ(CheckRecordPair(&check), kPairSound);
    }
}

// Runs body in a child process whose files may not grow past limit bytes;
// returns StoreStatus * 10 + StoreWriteFailed from the child.
int UnderFileSizeLimit(rlim_t limit, const std::function<void()>& body) {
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

TEST_F(HeldPairTest, AFailedWriteThroughIsAFailedWriteAndLeavesThePairAsFlushedLast) {
    struct Case {
        const char* name;
        int records;  // of about 450 bytes each
        rlim_t limit;
        std::function<void()> end;  // what writes the held blocks through
        bool untouched;             // the pair as before, or sound with some of the adds
    } cases[] = {
        {"release", 300, 50000, [] { ReleaseRecordSet(); }, true},
        {"flush", 300, 50000, [] { FlushRecordSet(); }, true},
        {"close", 300, 50000, [] { CloseRecordSet(); }, true},
        // The first write-through comes once 1 MB has gathered.
        {"an add once enough has gathered", 4800, 400000, [] {}, true},
        {"a later write-through", 4800, 1200000, [] { ReleaseRecordSet(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"CLIENT.DB1", "CLIENT.DB2"}) std::remove(f);
        ResetRecordSet();
        UseSet("CLIENT");
        MakePair();
        ASSERT_EQ(Add("AAA", "before"), kStoreOk);
        const std::string index = IndexBytes(), data = DataBytes();
        const Script script = InStoreOrder(c.records, 300);
        const int result = UnderFileSizeLimit(c.limit, [&] {
            SelectedSet.KeepOpen = 1;
            for (const Step& step : script) {
                std::strcpy(SelectedSet.CurrentKey, step.key.c_str());
                AddRecord(step.text.c_str());
                if (SelectedSet.StoreStatus == kStoreWriteError)
                    _exit(SelectedSet.StoreStatus * 10 + StoreWriteFailed);
            }
            c.end();
        });
        EXPECT_EQ(result, kStoreWriteError * 10 + 1);
        if (c.untouched) {
            EXPECT_TRUE(IndexBytes() == index);
            EXPECT_TRUE(DataBytes() == data);
        } else {
            PairCheck check;
            EXPECT_EQ(CheckRecordPair(&check), kPairSound)
                << (check.damage.empty() ? "" : check.damage[0]);
            const std::size_t kept = Walk().size();
            EXPECT_GT(kept, 1u);
            EXPECT_LT(kept, script.size());
        }
    }
}

// A set's files are closed once what it wrote has gone through; a close
// that fails (here the descriptor taken away underneath) may have lost it,
// so it is a failed write too, and the files are let go all the same.
// The checksums a held set gives from its blocks are its files' own, the
// blocks it never read (or gave up) included; with writes not yet flushed,
// or once it holds nothing, it gives none.
TEST_F(HeldPairTest, ChecksumsFromTheHeldBlocksAreThoseOfTheFiles) {
    MakePair();
    SelectedSet.KeepOpen = 1;
    for (int i = 0; i < 8000; ++i) ASSERT_EQ(Add(KeyOf('A', 'B', i, 20), TextOf(i, 700)), kStoreOk);
    ASSERT_EQ(FlushRecordSet(), kStoreOk);
    const auto matchesTheFiles = [] {
        long long indexSize = 0, dataSize = 0, size = 0;
        uint32_t indexCrc = 0, dataCrc = 0, crc = 0;
        ASSERT_EQ(HeldPairChecksums(&indexSize, &indexCrc, &dataSize, &dataCrc), kStoreOk);
        ASSERT_EQ(host::FileChecksum("CLIENT.DB1", &size, &crc), host::kFilePresent);
        EXPECT_EQ(indexSize, size);
        EXPECT_EQ(indexCrc, crc);
        ASSERT_EQ(host::FileChecksum("CLIENT.DB2", &size, &crc), host::kFilePresent);
        EXPECT_EQ(dataSize, size);
        EXPECT_EQ(dataCrc, crc);
        EXPECT_GT(dataSize, 4ll << 20) << "the pair spans several 2 MB reads";
    };
    matchesTheFiles();
    DropHeldBlocks();
    matchesTheFiles();
    long long size = 0;
    uint32_t crc = 0;
    ASSERT_EQ(Add("ZZZ", "written, not flushed"), kStoreOk);
    EXPECT_EQ(HeldPairChecksums(&size, &crc, &size, &crc), kStoreNotFound);
    ASSERT_EQ(FlushRecordSet(), kStoreOk);
    matchesTheFiles();
    ASSERT_EQ(ReleaseRecordSet(), kStoreOk);
    EXPECT_EQ(HeldPairChecksums(&size, &crc, &size, &crc), kStoreNotFound);
}

TEST_F(HeldPairTest, AFailedCloseAfterWritingIsAFailedWrite) {
    MakePair();
    SelectedSet.KeepOpen = 1;
    ASSERT_EQ(Add("AAA", "x"), kStoreOk);
    ASSERT_EQ(FlushRecordSet(), kStoreOk);
    ASSERT_EQ(SelectedSet.FilesOpen, 1);
    ASSERT_EQ(close(host::HostDescriptor(SelectedSet.DataFile)), 0);
    EXPECT_EQ(ReleaseRecordSet(), kStoreWriteError);
    EXPECT_EQ(StoreWriteFailed, 1);
    EXPECT_EQ(SelectedSet.FilesOpen, 0);
    EXPECT_EQ(Walk().size(), 1u);  // what went through before stays
}

TEST_F(HeldPairTest, AHeldCloseKeepsTheLocksUntilTheRelease) {
    Terminal("11");
    ASSERT_TRUE(testsupport::WriteBytes(dir_ / "DB.LOK", ""));
    clock_.now = host::DateTime{2026, 3, 5, 10, 0, 0, 0};
    MakePair();
    ASSERT_EQ(Add("AAA", "x"), kStoreOk);
    clock_.now = host::DateTime{2027, 4, 6, 10, 0, 0, 0};
    SelectedSet.KeepOpen = 1;
    CloseRecordSetHeld();
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(SelectedSet.Open, 0);
    EXPECT_EQ(SelectedSet.FilesOpen, 1);
    auto lockSeen = [](const char* file) {
        pid_t pid = fork();
        if (pid == 0) {
            int h = host::OpenFile(file, host::kFileReadWrite, host::kFileRaw);
            _exit(h < 0 ? 50 : host::LockRegion(h, 0, 1) + 10);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WEXITSTATUS(status);
    };
    EXPECT_EQ(lockSeen("CLIENT.DB1"), 10 + host::kLockConflict);
    EXPECT_EQ(lockSeen("CLIENT.DB2"), 10 + host::kLockConflict);
    EXPECT_EQ(IndexBytes().substr(1408 + 45, 8), "05/03/26");  // not written through yet
    // A copy of the held set, saved before the release, must not act on
    // handles the release gave up (here reused by another file).
    SaveRecordSet(1);
    EXPECT_EQ(ReleaseRecordSet(), kStoreOk);
    EXPECT_EQ(SelectedSet.FilesOpen, 0);
    EXPECT_EQ(IndexBytes().substr(1408 + 45, 8), "06/04/27");
    EXPECT_EQ(lockSeen("CLIENT.DB1"), 10 + host::kLockGranted);
    EXPECT_EQ(lockSeen("CLIENT.DB2"), 10 + host::kLockGranted);
    EXPECT_EQ(ReleaseRecordSet(), kStoreOk);  // nothing held: nothing done

    ASSERT_TRUE(testsupport::WriteBytes(dir_ / "OTHER.DAT", "other file"));
    int other[2] = {host::OpenFile("OTHER.DAT", host::kFileReadWrite, host::kFileRaw),
                    host::OpenFile("OTHER.DAT", host::kFileReadWrite, host::kFileRaw)};
    SelectRecordSet(1);
    SelectedSet.KeepOpen = 0;
    EXPECT_EQ(Add("BBB", "y"), kStoreOk);
    EXPECT_EQ(SelectedSet.FilesOpen, 0);
    EXPECT_EQ(testsupport::ReadBytes(dir_ / "OTHER.DAT").value_or(""), "other file");
    for (int h : other) EXPECT_EQ(host::CloseFile(h), 0);
    EXPECT_EQ(Walk().size(), 2u);
}

}  // namespace
