// The journaled rotation and the restore of the backup pair: the process
// killed for real (SIGKILL) before each file change and half way through
// writing a client file, a change that fails, a look-up that fails, files
// that match no state of the journal, journals this program did not
// write, the guardian that finishes a change when the program is killed,
// and a later run finishing what was left. The client files stay the same
// files throughout (device and inode), as workstations holding them need.
#include "klendo/rotation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "suite/filechange/held_pair.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using filechange::ChangeFiles;
using filechange::ChangeJournal;
using filechange::FileMark;
using FileSet = std::map<std::string, std::string>;

// The host's file services, with the process killed just before change
// number killBefore (renames, replaces, removes, copies, overwrites and
// directory flushes counted from 0), change failAt refused, the look-up
// of failName failing with EIO, or the overwrite number halfKill killed
// after writing half of the new bytes over the old.
struct Stops {
    int killBefore = -1;
    int failAt = -1;
    int halfKill = -1;
    std::string failName;
    int changes = 0;
    int overwrites = 0;
};
Stops KillBefore(int k) {
    Stops s;
    s.killBefore = k;
    return s;
}
Stops KillHalfWay(int k) {
    Stops s;
    s.halfKill = k;
    return s;
}
// Half way through each of the two overwrites of the client files, then
// before each change in turn (a loop over them ends at the first change
// that is never reached).
std::vector<Stops> KillPoints() {
    std::vector<Stops> kills = {KillHalfWay(0), KillHalfWay(1)};
    for (int k = 0; k < 40; ++k) kills.push_back(KillBefore(k));
    return kills;
}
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
int StopCopy(const char* from, const char* to) {
    return Change() ? filechange::HostChangeFiles().copy(from, to) : -1;
}
int StopOverwrite(const char* from, const char* to) {
    if (!Change()) return -1;
    if (stops.overwrites++ == stops.halfKill) {
        // Half of the new bytes over the old ones, as a write cut short.
        const auto bytes = testsupport::ReadBytes(from);
        const int fd = open(to, O_WRONLY);
        if (bytes && fd >= 0 && pwrite(fd, bytes->data(), bytes->size() / 2, 0) >= 0) {
        }
        raise(SIGKILL);
    }
    return filechange::HostChangeFiles().overwrite(from, to);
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
ChangeFiles StoppingFiles() {
    ChangeFiles files = filechange::HostChangeFiles();
    files.rename = StopRename;
    files.replace = StopReplace;
    files.remove = StopRemove;
    files.flushDirectory = StopFlush;
    files.copy = StopCopy;
    files.overwrite = StopOverwrite;
    files.checksum = StopChecksum;
    files.lastError = StopLastError;
    return files;
}

const ChangeFiles& Host() {
    return filechange::HostChangeFiles();
}

const FileSet kBefore = {
    {"CLIENT.DB1", "old index, the longer of the two"},
    {"CLIENT.DB2", "old data, the longer of the two"},
    {"CTEMP.DB1", "new index"},
    {"CTEMP.DB2", "new data"},
    {"DELETED.TMP", "new log\r\n"},
    {"DELETED.TXT", "old log\r\n"},
    {"CLIENT.BK1", "earlier backup index"},
    {"CLIENT.BK2", "earlier backup data"},
    {"CTEMP.DAT", "new counters"},
    {"DB.DAT", "old counters"},
};
const FileSet kPairsAfter = {
    {"CLIENT.DB1", "new index"},
    {"CLIENT.DB2", "new data"},
    {"CLIENT.BK1", "old index, the longer of the two"},
    {"CLIENT.BK2", "old data, the longer of the two"},
    {"DELETED.TXT", "new log\r\n"},
    {"DB.DAT", "new counters"},
};

struct Identity {
    ino_t index = 0, data = 0;
    bool operator==(const Identity&) const = default;
};

class RotationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok() && cwd_.ok());
        Config.DataPath[0] = '\0';
        MakePairNames(&names_);
        Reset(kBefore);
        identity_ = ClientIdentity();
    }
    void TearDown() override { filechange::ForgetHeldFiles(); }
    void Put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(testsupport::WriteBytes(dir_ / name, bytes));
    }
    // The files as given, the client files written in place so that they
    // stay the same files.
    void Reset(const FileSet& files) {
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename() != "CLIENT.DB1" && e.path().filename() != "CLIENT.DB2")
                fs::remove(e.path());
        for (const auto& [name, bytes] : files) Put(name, bytes);
        stops = Stops{};
        FailedError = 0;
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
    Identity ClientIdentity() const {
        struct stat a, b;
        if (stat((dir_ / "CLIENT.DB1").c_str(), &a) != 0 ||
            stat((dir_ / "CLIENT.DB2").c_str(), &b) != 0)
            return {};
        return {a.st_ino, b.st_ino};
    }
    // Runs fn in a child process set to be killed as stops says; true when
    // it was killed.
    template <typename F>
    bool Killed(const Stops& set, F fn) {
        const pid_t child = fork();
        if (child == 0) {
            stops = set;
            fn();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The rotation as the reorganisation makes it: the client pair held
    // through handles of its own.
    int Rotate(const ChangeFiles& files = StoppingFiles()) {
        filechange::HeldPair pair;
        std::string failed;
        if (filechange::HoldPairByName(names_.clientIndex, names_.clientData, true, &pair,
                                       &failed) != filechange::kPairHeld)
            return -1;
        filechange::HoldForOverwrite(names_.clientIndex, pair.index);
        filechange::HoldForOverwrite(names_.clientData, pair.data);
        const int result = RotatePair(names_, files, &failed);
        filechange::ForgetHeldFiles();
        filechange::LetGoPair(&pair);
        return result;
    }
    PendingReport Finish(const ChangeFiles& files = Host()) {
        return FinishPendingMoves(names_, files, true);
    }

    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_{dir_.path()};
    PairNames names_;
    Identity identity_;
};

TEST_F(RotationTest, WritesTheNewPairIntoTheClientFilesAndKeepsTheOldAsTheBackup) {
    ASSERT_EQ(Rotate(), kRotated);
    EXPECT_EQ(DataFiles(), kPairsAfter);
    EXPECT_EQ(ClientIdentity(), identity_);
    EXPECT_TRUE(Files().count("CLIENT.BKR"));
    EXPECT_EQ(Finish().result, kNothingPending);
}

// Killed before every change the rotation makes, and half way through
// writing each client file: the next run's start either finds nothing
// begun (the old pair in place, the new one whole under its own names) or
// completes the rotation; the client files are always the same files.
TEST_F(RotationTest, KilledAtEachChangeTheNextRunCompletesOrFindsNothingBegun) {
    const FileSet before = Files();
    for (const Stops& kill : KillPoints()) {
        SCOPED_TRACE("killed before change " + std::to_string(kill.killBefore) + ", in overwrite " +
                     std::to_string(kill.halfKill));
        Reset(before);
        if (!Killed(kill, [this] { Rotate(); })) {
            ASSERT_GE(kill.killBefore, 6) << "the rotation makes more changes than that";
            break;
        }
        const PendingReport report = Finish();
        const FileSet after = DataFiles();
        if (report.result == kNothingPending) {
            // Nothing begun but the backup copies under their own names
            // (leftovers the next pass removes), or the rotation complete.
            FileSet untouched = after;
            untouched.erase("CTEMP.BK1");
            untouched.erase("CTEMP.BK2");
            EXPECT_TRUE(untouched == before ||
                        (after == kPairsAfter && Files().count("CLIENT.BKR")));
        } else {
            EXPECT_EQ(report.result, kPendingCompleted);
            EXPECT_EQ(after, kPairsAfter);
            EXPECT_FALSE(Files().count("CLIENT.JNL"));
        }
        EXPECT_FALSE(Files().count("CLIENT.JNT"));
        EXPECT_EQ(ClientIdentity(), identity_);
    }
}

// A change that fails part way stops the rotation; nothing is lost and the
// next run completes it from the journal.
TEST_F(RotationTest, AFailedChangeStopsTheRotationAndTheNextRunCompletesIt) {
    const FileSet before = Files();
    for (int k = 0;; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " fails");
        Reset(before);
        stops.failAt = k;
        const int result = Rotate();
        if (result == kRotated) {
            EXPECT_EQ(DataFiles(), kPairsAfter);
            break;
        }
        const FileSet stopped = DataFiles();
        if (result == kRotationNotStarted) {
            EXPECT_EQ(stopped.at("CLIENT.DB1"), before.at("CLIENT.DB1"));
            EXPECT_EQ(stopped.at("CLIENT.DB2"), before.at("CLIENT.DB2"));
            EXPECT_FALSE(Files().count("CLIENT.JNL"));
        }
        stops = Stops{};
        const PendingReport report = Finish();
        if (result == kRotationStopped) {
            EXPECT_EQ(report.result, kPendingCompleted);
            EXPECT_EQ(DataFiles(), kPairsAfter);
        }
        EXPECT_EQ(ClientIdentity(), identity_);
        ASSERT_LT(k, 40);
    }
}

// A look-up that fails is never taken for a file that is absent: the run
// stops and nothing changes, whichever file it is and however far the
// rotation had come.
TEST_F(RotationTest, AFailedLookUpChangesNothing) {
    const FileSet before = Files();
    // Changes: copy, copy, flush, journal rename, flush, then the steps.
    for (int failAt : {5, 6, 7, 8, 9}) {
        for (const char* name :
             {"CLIENT.DB1", "CLIENT.DB2", "CTEMP.DB1", "CTEMP.DB2", "CLIENT.BK2", "DELETED.TMP"}) {
            SCOPED_TRACE(std::string(name) + ", stopped at change " + std::to_string(failAt));
            Reset(before);
            stops.failAt = failAt;
            ASSERT_EQ(Rotate(), kRotationStopped);
            const FileSet stopped = Files();
            stops = Stops{};
            stops.failName = name;
            const PendingReport report = Finish(StoppingFiles());
            EXPECT_EQ(report.result, kPendingUnreadable);
            EXPECT_EQ(report.failedName, name);
            EXPECT_EQ(Files(), stopped);
            stops = Stops{};
            EXPECT_EQ(Finish().result, kPendingCompleted);
            EXPECT_EQ(DataFiles(), kPairsAfter);
        }
    }
}

TEST_F(RotationTest, FilesThatMatchNoStateAreReportedAndLeftAlone) {
    stops.halfKill = 0;
    ASSERT_TRUE(Killed(stops, [this] { Rotate(); }));
    Put("CLIENT.BK1", "backup index, spoilt");
    Put("CTEMP.DB1", "new index, damaged");
    const FileSet stopped = Files();
    const PendingReport report = Finish();
    EXPECT_EQ(report.result, kPendingUnexplained);
    EXPECT_NE(report.files.find("the old client index is not found"), std::string::npos)
        << report.files;
    EXPECT_NE(report.files.find("the new client data is CTEMP.DB2"), std::string::npos)
        << report.files;
    EXPECT_EQ(Files(), stopped);
}

// What a half-written client file was being written from is spoilt: the
// client file is put back from its backup copy and the journal given up.
TEST_F(RotationTest, ASourceSpoiltHalfWayIsTakenBackFromTheBackupCopy) {
    stops.halfKill = 1;  // the client data file, half written
    ASSERT_TRUE(Killed(stops, [this] { Rotate(); }));
    Put("CTEMP.DB2", "new data, damaged");
    EXPECT_EQ(Finish().result, kPendingTakenBack);
    EXPECT_FALSE(Files().count("CLIENT.JNL"));
    EXPECT_EQ(Files().at("CLIENT.DB1"), kBefore.at("CLIENT.DB1"));
    EXPECT_EQ(Files().at("CLIENT.DB2"), kBefore.at("CLIENT.DB2"));
    EXPECT_EQ(ClientIdentity(), identity_);
}

// A journal with a right checksum that this program did not write is not
// followed, whatever it names: nothing at all changes.
TEST_F(RotationTest, AJournalThatIsNotThisProgramsOwnIsRefused) {
    ASSERT_EQ(Rotate(), kRotated);
    const std::string own = *testsupport::ReadBytes(dir_ / "CLIENT.BKR");
    ChangeJournal plan;
    ASSERT_TRUE(filechange::ParseJournal(own, &plan));
    auto edited = [&](auto change) {
        ChangeJournal j = plan;
        change(j);
        return filechange::FormatJournal(j);
    };
    Put("CCONF.DAT", "configuration\r\n");
    Put("../victim.txt", "outside\n");
    const struct {
        const char* what;
        std::string journal;
    } cases[] = {
        {"another file of the office", edited([](ChangeJournal& j) {
             j.start[9].first = "CCONF.DAT";
             j.steps[5].to = "CCONF.DAT";
         })},
        {"a path out of the office", edited([](ChangeJournal& j) {
             j.start[9].first = "..\\victim.txt";
             j.steps[5].to = "..\\victim.txt";
         })},
        {"its own name in another role",
         edited([](ChangeJournal& j) { j.steps[3].to = "CLIENT.BK1"; })},
        {"a step of another kind", edited([](ChangeJournal& j) {
             j.steps[3].kind = filechange::ChangeStep::kMove;
             j.steps[3].to = "CLIENT.DB1";
         })},
        {"a restore's plan under a rotation's kind",
         edited([](ChangeJournal& j) { j.kind = "restore"; })},
        {"a kind of its own", edited([](ChangeJournal& j) { j.kind = "purge"; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("CLIENT.JNL", c.journal);
        const FileSet planted = Files();
        const std::string victim = *testsupport::ReadBytes(dir_ / "../victim.txt");
        const PendingReport report = Finish();
        EXPECT_TRUE(report.result == kPendingForeign || report.result == kPendingDamaged)
            << report.result;
        EXPECT_EQ(Files(), planted);
        EXPECT_EQ(*testsupport::ReadBytes(dir_ / "../victim.txt"), victim);
    }
    fs::remove(dir_ / "../victim.txt");
}

// A journal of the version before, which renamed the new pair in, stopped
// after its first two renames: this version finishes it.
TEST_F(RotationTest, AStoppedRenamingRotationOfTheVersionBeforeIsFinished) {
    auto mark = [](const std::string& bytes, const char* role) {
        FileMark m;
        m.kind = FileMark::kPresent;
        m.size = static_cast<long long>(bytes.size());
        m.crc = host::ChecksumBytes(0, bytes.data(), bytes.size());
        m.role = role;
        return m;
    };
    FileMark any;
    any.kind = FileMark::kAny;
    ChangeJournal old;
    old.kind = "rotate";
    old.start = {
        {"CLIENT.DB1", mark(kBefore.at("CLIENT.DB1"), "old client index")},
        {"CLIENT.DB2", mark(kBefore.at("CLIENT.DB2"), "old client data")},
        {"CLIENT.BK1", any},
        {"CLIENT.BK2", any},
        {"CTEMP.DB1", mark("new index", "new client index")},
        {"CTEMP.DB2", mark("new data", "new client data")},
        {"DELETED.TMP", mark("new log\r\n", "new log")},
        {"DELETED.TXT", any},
    };
    const char* roles[] = {"earlier backup index", "earlier backup data", "previous log"};
    old.start[2].second.role = roles[0];
    old.start[3].second.role = roles[1];
    old.start[7].second.role = roles[2];
    using filechange::ChangeStep;
    old.steps = {
        {ChangeStep::kReplace, "CLIENT.DB1", "CLIENT.BK1"},
        {ChangeStep::kReplace, "CLIENT.DB2", "CLIENT.BK2"},
        {ChangeStep::kMove, "CTEMP.DB1", "CLIENT.DB1"},
        {ChangeStep::kMove, "CTEMP.DB2", "CLIENT.DB2"},
        {ChangeStep::kReplace, "DELETED.TMP", "DELETED.TXT"},
    };
    fs::remove(dir_ / "CTEMP.DAT");
    fs::rename(dir_ / "CLIENT.DB1", dir_ / "CLIENT.BK1");
    fs::rename(dir_ / "CLIENT.DB2", dir_ / "CLIENT.BK2");
    Put("CLIENT.JNL", filechange::FormatJournal(old));
    EXPECT_EQ(Finish().result, kPendingCompleted);
    FileSet after = kPairsAfter;
    after["DB.DAT"] = "old counters";
    EXPECT_EQ(DataFiles(), after);
    EXPECT_FALSE(Files().count("CLIENT.JNL"));
}

TEST_F(RotationTest, AJournalThatIsNotWholeIsReported) {
    Put("CLIENT.JNL", "OFFICE FILE MOVES 1\nkind\trotate\nmove\tCTEMP.DB1\tCLIENT.DB1\n");
    const FileSet before = Files();
    EXPECT_EQ(Finish().result, kPendingDamaged);
    EXPECT_EQ(Files(), before);
    // A draft that never took the journal's name is only removed.
    fs::remove(dir_ / "CLIENT.JNL");
    Put("CLIENT.JNT", "OFFICE FILE MOVES 1\nkind\trot");
    EXPECT_EQ(Finish().result, kNothingPending);
    EXPECT_FALSE(Files().count("CLIENT.JNT"));
}

// The program killed half way through writing the client pair: its
// guardian, which holds the same locked handles, finishes the rotation by
// the journal before the locks go, so a workstation waiting on them (here:
// this process, locking as a workstation does) only ever gets the pair
// whole.
TEST_F(RotationTest, TheGuardianFinishesTheRotationBeforeAWaitingWorkstationGetsThePair) {
    for (int half : {0, 1}) {
        SCOPED_TRACE("killed in overwrite " + std::to_string(half));
        Reset(kBefore);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            filechange::HeldPair pair;
            std::string failed;
            if (filechange::HoldPairByName(names_.clientIndex, names_.clientData, true, &pair,
                                           &failed) != filechange::kPairHeld)
                _exit(2);
            filechange::HoldForOverwrite(names_.clientIndex, pair.index);
            filechange::HoldForOverwrite(names_.clientData, pair.data);
            if (!StartChangeGuardian(names_)) _exit(3);
            (void)!write(ready[1], "x", 1);
            usleep(100 * 1000);  // the workstation is waiting by now
            stops = KillHalfWay(half);
            RotatePair(names_, StoppingFiles(), &failed);
            _exit(4);
        }
        close(ready[1]);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        close(ready[0]);
        // Waits for the locks, as every workstation does.
        filechange::HeldPair pair;
        std::string failed;
        ASSERT_EQ(
            filechange::HoldPairByName(names_.clientIndex, names_.clientData, true, &pair, &failed),
            filechange::kPairHeld);
        char index[64] = {}, data[64] = {};
        const long n = host::ReadAt(pair.index, index, sizeof index - 1, 0);
        const long m = host::ReadAt(pair.data, data, sizeof data - 1, 0);
        filechange::LetGoPair(&pair);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(std::string(index, n), "new index");
        EXPECT_EQ(std::string(data, m), "new data");
        EXPECT_EQ(DataFiles(), kPairsAfter);
        EXPECT_FALSE(Files().count("CLIENT.JNL"));
    }
}

class RestoreTest : public RotationTest {
  protected:
    void SetUp() override {
        RotationTest::SetUp();
        ASSERT_EQ(Rotate(), kRotated);
        fs::remove(dir_ / "DELETED.TXT");
    }
    int Check(ChangeJournal* plan) {
        std::string failed;
        return CheckRestore(names_, Host(), plan, &failed);
    }
    int Restore(const ChangeFiles& files = StoppingFiles()) {
        filechange::HeldPair pair;
        std::string failed;
        if (filechange::HoldPairByName(names_.clientIndex, names_.clientData, true, &pair,
                                       &failed) != filechange::kPairHeld)
            return -1;
        filechange::HoldForOverwrite(names_.clientIndex, pair.index);
        filechange::HoldForOverwrite(names_.clientData, pair.data);
        ChangeJournal plan;
        int result = CheckRestore(names_, files, &plan, &failed);
        if (result == kRestored) result = RestoreBackup(names_, plan, files, &failed);
        filechange::ForgetHeldFiles();
        filechange::LetGoPair(&pair);
        return result;
    }
};

const FileSet kSwapped = {
    {"CLIENT.DB1", "old index, the longer of the two"},
    {"CLIENT.DB2", "old data, the longer of the two"},
    {"CLIENT.BK1", "new index"},
    {"CLIENT.BK2", "new data"},
    {"DB.DAT", "new counters"},
};

TEST_F(RestoreTest, TheTwoPairsChangePlacesAndASecondRestoreTakesItBack) {
    ASSERT_EQ(Restore(), kRestored);
    EXPECT_EQ(DataFiles(), kSwapped);
    EXPECT_EQ(ClientIdentity(), identity_);
    ASSERT_EQ(Restore(), kRestored);
    FileSet back = kPairsAfter;
    back.erase("DELETED.TXT");
    EXPECT_EQ(DataFiles(), back);
    EXPECT_EQ(ClientIdentity(), identity_);
}

TEST_F(RestoreTest, KilledAtEachChangeTheNextRunCompletesIt) {
    const FileSet before = Files();
    for (const Stops& kill : KillPoints()) {
        SCOPED_TRACE("killed before change " + std::to_string(kill.killBefore) + ", in overwrite " +
                     std::to_string(kill.halfKill));
        Reset(before);
        const bool killed = Killed(kill, [this] { Restore(); });
        const PendingReport report = Finish();
        if (report.result == kNothingPending) {
            FileSet now = DataFiles();
            now.erase("CTEMP.DB1");
            now.erase("CTEMP.DB2");
            FileSet was = before;
            was.erase("CLIENT.BKR");
            EXPECT_TRUE(now == was || now == kSwapped);
        } else {
            EXPECT_EQ(report.result, kPendingCompleted);
            EXPECT_EQ(DataFiles(), kSwapped);
        }
        EXPECT_EQ(ClientIdentity(), identity_);
        if (kill.halfKill >= 0) {
            EXPECT_TRUE(killed);
        }
        if (!killed && kill.killBefore >= 0) break;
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
        Reset(before);
        Put(c.name, c.bytes);
        const FileSet spoilt = Files();
        ChangeJournal plan;
        EXPECT_EQ(Check(&plan), c.result);
        EXPECT_EQ(Files(), spoilt);
    }
    Reset(before);
    fs::remove(dir_ / "CLIENT.BKR");
    ChangeJournal plan;
    EXPECT_EQ(Check(&plan), kNoBackup);
}

// The pair changed between the check and the swap (the question waited):
// the restore looks again and changes nothing.
TEST_F(RestoreTest, APairChangedAfterTheCheckIsNotSwapped) {
    ChangeJournal plan;
    ASSERT_EQ(Check(&plan), kRestored);
    Put("CLIENT.DB1", "new index with a client added");
    const FileSet changed = Files();
    std::string failed;
    EXPECT_EQ(RestoreBackup(names_, plan, Host(), &failed), kClientPairChanged);
    EXPECT_EQ(failed, "CLIENT.DB1");
    EXPECT_EQ(Files(), changed);
}

}  // namespace
