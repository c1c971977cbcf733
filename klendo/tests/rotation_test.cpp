// The journaled rotation and the restore of the backup pair: the process
// killed for real (SIGKILL) before each file change, a change that fails,
// a look-up that fails, a rename left half made as a link, files that match
// no state of the journal, and a later run finishing what was left.
#include "klendo/rotation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using FileSet = std::map<std::string, std::string>;

// The host's file services, with the process killed just before change
// number killBefore (renames, replaces, removes and directory flushes
// counted from 0), change failAt refused, or the look-up of failName
// failing with EIO.
struct Stops {
    int killBefore = -1;
    int failAt = -1;
    std::string failName;
    int changes = 0;
};
Stops stops;

bool Change() {
    const int n = stops.changes++;
    if (n == stops.killBefore) raise(SIGKILL);
    if (n == stops.failAt) {
        errno = EIO;
        return false;
    }
    return true;
}
int StopRename(const char* from, const char* to) {
    return Change() ? host::RenameFile(from, to) : -1;
}
int StopReplace(const char* from, const char* to) {
    return Change() ? host::ReplaceFile(from, to) : -1;
}
int StopRemove(const char* name) {
    return Change() ? host::DeleteFile(name) : -1;
}
int StopFlush(const char* name) {
    return Change() ? host::FlushDirectory(name) : -1;
}
int FailedError = 0;
int StopChecksum(const char* name, long long* size, uint32_t* crc) {
    if (stops.failName == name) {
        FailedError = EIO;
        return host::kFileProbeError;
    }
    return host::FileChecksum(name, size, crc);
}
int StopLastError() {
    return FailedError != 0 ? FailedError : host::LastError();
}
MoveFiles StoppingFiles() {
    MoveFiles files = HostMoveFiles();
    files.rename = StopRename;
    files.replace = StopReplace;
    files.remove = StopRemove;
    files.flushDirectory = StopFlush;
    files.checksum = StopChecksum;
    files.lastError = StopLastError;
    return files;
}

const FileSet kBefore = {
    {"CLIENT.DB1", "old index"},
    {"CLIENT.DB2", "old data"},
    {"CTEMP.DB1", "new index"},
    {"CTEMP.DB2", "new data"},
    {"DELETED.TMP", "new log\r\n"},
    {"DELETED.TXT", "old log\r\n"},
    {"CLIENT.BK1", "earlier backup index"},
    {"CLIENT.BK2", "earlier backup data"},
};
const FileSet kPairsAfter = {
    {"CLIENT.DB1", "new index"}, {"CLIENT.DB2", "new data"},     {"CLIENT.BK1", "old index"},
    {"CLIENT.BK2", "old data"},  {"DELETED.TXT", "new log\r\n"},
};

class RotationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok() && cwd_.ok());
        Config.DataPath[0] = '\0';
        MakePairNames(&names_);
        for (const auto& [name, bytes] : kBefore) Put(name, bytes);
        stops = Stops{};
        FailedError = 0;
    }
    void Put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(testsupport::WriteBytes(dir_ / name, bytes));
    }
    FileSet Files() const {
        FileSet files;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            files[e.path().filename().string()] = *testsupport::ReadBytes(e.path().string());
        return files;
    }
    // The pairs and the log, without the journal and the backup record.
    FileSet DataFiles() const {
        FileSet files = Files();
        files.erase("CLIENT.BKR");
        files.erase("CLIENT.JNL");
        return files;
    }
    // Runs fn in a child process set to be killed before change k; true
    // when it was killed.
    template <typename F>
    bool KilledBefore(int k, F fn) {
        const pid_t child = fork();
        if (child == 0) {
            stops.killBefore = k;
            fn();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    int Rotate() {
        std::string failed;
        return RotatePair(names_, StoppingFiles(), &failed);
    }

    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_{dir_.path()};
    PairNames names_;
};

TEST_F(RotationTest, RenamesOnlyAndKeepsThePreviousPairAsTheBackup) {
    ASSERT_EQ(Rotate(), kRotated);
    EXPECT_EQ(DataFiles(), kPairsAfter);
    EXPECT_TRUE(Files().count("CLIENT.BKR"));
    EXPECT_EQ(FinishPendingMoves(names_, HostMoveFiles()).result, kNothingPending);
}

// Killed before every change the rotation makes (journal draft rename,
// directory flushes, the five renames, the backup record): the next run's
// start either finds nothing begun (the old pair in place, the new one
// whole under its own names) or completes the rotation.
TEST_F(RotationTest, KilledBeforeEachChangeTheNextRunCompletesOrFindsNothingBegun) {
    FileSet before = Files();
    for (int k = 0;; ++k) {
        SCOPED_TRACE("killed before change " + std::to_string(k));
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
        for (const auto& [name, bytes] : before) Put(name, bytes);
        if (!KilledBefore(k, [this] { Rotate(); })) break;
        const PendingReport report = FinishPendingMoves(names_, HostMoveFiles());
        const FileSet after = DataFiles();
        if (report.result == kNothingPending) {
            // Nothing begun, or the rotation was complete.
            EXPECT_TRUE(after == before || (after == kPairsAfter && Files().count("CLIENT.BKR")));
        } else {
            EXPECT_EQ(report.result, kPendingCompleted);
            EXPECT_EQ(after, kPairsAfter);
            EXPECT_FALSE(Files().count("CLIENT.JNL"));
        }
        EXPECT_FALSE(Files().count("CLIENT.JNT"));
        ASSERT_LT(k, 40);
    }
}

// A change that fails part way stops the rotation; nothing is lost and the
// next run completes it from the journal.
TEST_F(RotationTest, AFailedChangeStopsTheRotationAndTheNextRunCompletesIt) {
    const FileSet before = Files();
    for (int k = 0;; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " fails");
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
        for (const auto& [name, bytes] : before) Put(name, bytes);
        stops = Stops{};
        stops.failAt = k;
        const int result = Rotate();
        if (result == kRotated) {
            EXPECT_EQ(DataFiles(), kPairsAfter);
            break;
        }
        if (result == kRotationNotStarted) {
            EXPECT_EQ(DataFiles(), before);
            EXPECT_FALSE(Files().count("CLIENT.JNL"));
        }
        stops = Stops{};
        const PendingReport report = FinishPendingMoves(names_, HostMoveFiles());
        if (result == kRotationStopped) {
            EXPECT_EQ(report.result, kPendingCompleted);
        }
        EXPECT_TRUE(DataFiles() == kPairsAfter || DataFiles() == before);
        ASSERT_LT(k, 40);
    }
}

// A look-up that fails is never taken for a file that is absent: the run
// stops and nothing changes, whichever file it is and however far the
// rotation had come.
TEST_F(RotationTest, AFailedLookUpChangesNothing) {
    const FileSet before = Files();
    for (int made : {0, 1, 2, 3, 4}) {
        for (const char* name :
             {"CLIENT.DB1", "CLIENT.DB2", "CTEMP.DB1", "CTEMP.DB2", "CLIENT.BK2", "DELETED.TMP"}) {
            SCOPED_TRACE(std::string(name) + " after " + std::to_string(made) + " renames");
            for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
            for (const auto& [n, bytes] : before) Put(n, bytes);
            stops = Stops{};
            // Renames past the journal's draft rename and flush.
            stops.failAt = 2 + made;
            ASSERT_EQ(Rotate(), kRotationStopped);
            const FileSet stopped = Files();
            stops = Stops{};
            stops.failName = name;
            const PendingReport report = FinishPendingMoves(names_, StoppingFiles());
            EXPECT_EQ(report.result, kPendingUnreadable);
            EXPECT_EQ(report.failedName, name);
            EXPECT_EQ(Files(), stopped);
            stops = Stops{};
            EXPECT_EQ(FinishPendingMoves(names_, HostMoveFiles()).result, kPendingCompleted);
            EXPECT_EQ(DataFiles(), kPairsAfter);
        }
    }
}

// Where a rename is made as a link and an unlink, a stop in between leaves
// the file under both names; the next run removes the earlier name.
TEST_F(RotationTest, ARenameLeftAsTwoNamesOfOneFileIsCompleted) {
    stops.failAt = 4;  // the rename of CTEMP.DB1 to CLIENT.DB1
    ASSERT_EQ(Rotate(), kRotationStopped);
    ASSERT_EQ(link("CTEMP.DB1", "CLIENT.DB1"), 0);
    stops = Stops{};
    EXPECT_EQ(FinishPendingMoves(names_, HostMoveFiles()).result, kPendingCompleted);
    EXPECT_EQ(DataFiles(), kPairsAfter);
}

TEST_F(RotationTest, FilesThatMatchNoStateAreReportedAndLeftAlone) {
    stops.failAt = 4;
    ASSERT_EQ(Rotate(), kRotationStopped);
    Put("CTEMP.DB1", "new index, damaged");
    const FileSet stopped = Files();
    const PendingReport report = FinishPendingMoves(names_, HostMoveFiles());
    EXPECT_EQ(report.result, kPendingUnexplained);
    EXPECT_NE(report.files.find("the old client index is CLIENT.BK1"), std::string::npos)
        << report.files;
    EXPECT_NE(report.files.find("the new client index is not found"), std::string::npos);
    EXPECT_EQ(Files(), stopped);
}

// A new file spoilt before any rename: the old pair still stands, so the
// journal is given up and the client pair stays as it was.
TEST_F(RotationTest, ANewFileSpoiltBeforeAnyRenameIsTakenBack) {
    stops.failAt = 2;  // the first rename
    ASSERT_EQ(Rotate(), kRotationStopped);
    Put("CTEMP.DB2", "new data, damaged");
    EXPECT_EQ(FinishPendingMoves(names_, HostMoveFiles()).result, kPendingTakenBack);
    EXPECT_FALSE(Files().count("CLIENT.JNL"));
    EXPECT_EQ(Files().at("CLIENT.DB1"), "old index");
    EXPECT_EQ(Files().at("CLIENT.DB2"), "old data");
}

TEST_F(RotationTest, AJournalThatIsNotWholeIsReported) {
    Put("CLIENT.JNL", "OFFICE FILE MOVES 1\nkind\trotate\nmove\tCTEMP.DB1\tCLIENT.DB1\n");
    const FileSet before = Files();
    EXPECT_EQ(FinishPendingMoves(names_, HostMoveFiles()).result, kPendingDamaged);
    EXPECT_EQ(Files(), before);
    // A draft that never took the journal's name is only removed.
    fs::remove(dir_ / "CLIENT.JNL");
    Put("CLIENT.JNT", "OFFICE FILE MOVES 1\nkind\trot");
    EXPECT_EQ(FinishPendingMoves(names_, HostMoveFiles()).result, kNothingPending);
    EXPECT_FALSE(Files().count("CLIENT.JNT"));
}

class RestoreTest : public RotationTest {
  protected:
    void SetUp() override {
        RotationTest::SetUp();
        ASSERT_EQ(Rotate(), kRotated);
        fs::remove(dir_ / "DELETED.TXT");
    }
    int Check(MoveJournal* plan) {
        std::string failed;
        return CheckRestore(names_, HostMoveFiles(), plan, &failed);
    }
};

const FileSet kSwapped = {
    {"CLIENT.DB1", "old index"},
    {"CLIENT.DB2", "old data"},
    {"CLIENT.BK1", "new index"},
    {"CLIENT.BK2", "new data"},
};

TEST_F(RestoreTest, TheTwoPairsChangePlacesAndASecondRestoreTakesItBack) {
    MoveJournal plan;
    ASSERT_EQ(Check(&plan), kRestored);
    std::string failed;
    ASSERT_EQ(RestoreBackup(names_, plan, HostMoveFiles(), &failed), kRestored);
    EXPECT_EQ(DataFiles(), kSwapped);
    ASSERT_EQ(Check(&plan), kRestored);
    ASSERT_EQ(RestoreBackup(names_, plan, HostMoveFiles(), &failed), kRestored);
    FileSet back = kPairsAfter;
    back.erase("DELETED.TXT");
    EXPECT_EQ(DataFiles(), back);
}

TEST_F(RestoreTest, KilledBeforeEachChangeTheNextRunCompletesIt) {
    const FileSet before = Files();
    for (int k = 0;; ++k) {
        SCOPED_TRACE("killed before change " + std::to_string(k));
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
        for (const auto& [name, bytes] : before) Put(name, bytes);
        const bool killed = KilledBefore(k, [this] {
            MoveJournal plan;
            std::string failed;
            if (CheckRestore(names_, StoppingFiles(), &plan, &failed) == kRestored)
                RestoreBackup(names_, plan, StoppingFiles(), &failed);
        });
        const PendingReport report = FinishPendingMoves(names_, HostMoveFiles());
        if (report.result == kNothingPending) {
            EXPECT_TRUE(Files() == before || DataFiles() == kSwapped);
        } else {
            EXPECT_EQ(report.result, kPendingCompleted);
            EXPECT_EQ(DataFiles(), kSwapped);
        }
        if (!killed) break;
        ASSERT_LT(k, 40);
    }
}

TEST_F(RestoreTest, RefusesWhatWouldLoseANewerPairOrRestoreTheWrongOne) {
    const FileSet before = Files();
    const struct {
        const char* what;
        const char* name;
        const char* bytes;
        int result;
    } cases[] = {
        {"client pair changed since", "CLIENT.DB2", "new data and a new client",
         kClientPairChanged},
        {"backup pair changed", "CLIENT.BK1", "old index, edited", kBackupNotAsKept},
        {"a stopped run's journal", "CLIENT.JNL", "anything", kRestorePending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
        for (const auto& [name, bytes] : before) Put(name, bytes);
        Put(c.name, c.bytes);
        const FileSet spoilt = Files();
        MoveJournal plan;
        EXPECT_EQ(Check(&plan), c.result);
        EXPECT_EQ(Files(), spoilt);
    }
    fs::remove(dir_ / "CLIENT.JNL");
    for (const auto& [name, bytes] : before) Put(name, bytes);
    fs::remove(dir_ / "CLIENT.BKR");
    MoveJournal plan;
    EXPECT_EQ(Check(&plan), kNoBackup);
}

}  // namespace
