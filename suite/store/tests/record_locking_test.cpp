// Locks: none on a workstation numbered "0x", the DB.LOK byte around
// creating and opening, byte 0 of both files around everything else,
// waiting for another process that holds them, and reaching the new pair
// when the holder put one in place meanwhile.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "suite/host/files.h"
#include "suite/store/tests/store_fixture.h"

namespace {

class RecordLockingTest : public StoreTest {
  protected:
    static void Terminal(const char* number) {
        Config.StationCode[0] = ' ';
        std::memcpy(Config.StationCode + 1, number, 3);
    }
    bool MakeLockFile() const { return testsupport::WriteBytes(dir_ / "DB.LOK", ""); }
};

// Runs body in a child process; its result is the child's exit status.
int InChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// What another process gets when it asks for byte 0 of file.
int LockStateSeenByAnotherProcess(const char* file) {
    return InChild([file] {
        int h = host::OpenFile(file, host::kFileReadWrite, host::kFileRaw);
        return h < 0 ? 50 : host::LockRegion(h, 0, 1) + 10;
    });
}

TEST_F(RecordLockingTest, WorkstationNumberedZeroMakesNoLockCall) {
    Terminal("00");
    unsigned long before = StoreLockCalls;
    MakePair();
    ASSERT_EQ(Add("AAA", "text"), kStoreOk);
    SelectedSet.CurrentKey[0] = 0;
    NextRecord();
    char text[16];
    ReadRecord(text, sizeof text);
    EXPECT_STREQ(text, "text");
    CloseRecordSet();
    EXPECT_EQ(StoreLockCalls, before);
    EXPECT_FALSE(testsupport::Exists(dir_ / "DB.LOK"));
}

TEST_F(RecordLockingTest, OtherWorkstationsLockAroundEveryOperation) {
    Terminal("11");
    ASSERT_TRUE(MakeLockFile());
    struct Step {
        const char* name;
        std::function<void()> run;
        unsigned long calls;  // lock and unlock requests
    } steps[] = {
        {"create", [] { CreateRecordFiles(); }, 2},
        {"open", [] { OpenRecordSet(0); }, 2},
        {"add", [] { Add("AAA", "text"); }, 4},
        {"next", [] { SelectedSet.CurrentKey[0] = 0, NextRecord(); }, 4},
        {"read",
         [] {
             char t[8];
             ReadRecord(t, sizeof t);
         },
         4},
        {"close", [] { CloseRecordSet(); }, 4},
    };
    for (const Step& step : steps) {
        unsigned long before = StoreLockCalls;
        step.run();
        EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk) << step.name;
        EXPECT_EQ(StoreLockCalls - before, step.calls) << step.name;
        EXPECT_EQ(SelectedSet.FilesOpen, 0) << step.name;
    }
    // Nothing is left locked: another process gets both bytes at once.
    EXPECT_EQ(LockStateSeenByAnotherProcess("CLIENT.DB1"), 10 + host::kLockGranted);
    EXPECT_EQ(LockStateSeenByAnotherProcess("CLIENT.DB2"), 10 + host::kLockGranted);
}

TEST_F(RecordLockingTest, MissingLockFileIsAnErrorNotAWait) {
    Terminal("11");
    EXPECT_EQ(CreateRecordFiles(), kStoreAccessFailed);
    EXPECT_FALSE(testsupport::Exists(dir_ / "CLIENT.DB1"));
    OpenRecordSet(0);
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreAccessFailed);
    EXPECT_EQ(SelectedSet.Open, 0);
}

// A clock whose first pause (the first lock retry) asks the holder through
// a pipe to let go and returns once it has said so through another: the
// retry after it finds the lock free however slow either process is.
class ReleasingPause : public host::FakeClock {
  public:
    ReleasingPause(int ask, int answer) : ask_(ask), answer_(answer) {}
    void Pause(int milliseconds) override {
        if (ask_ >= 0) {
            char c = 'r';
            if (write(ask_, &c, 1) != 1 || read(answer_, &c, 1) != 1) ADD_FAILURE() << "holder";
            ask_ = -1;
        }
        FakeClock::Pause(milliseconds);
    }

  private:
    int ask_, answer_;
};

TEST_F(RecordLockingTest, WaitsWhileAnotherProcessHoldsThePair) {
    Terminal("11");
    ASSERT_TRUE(MakeLockFile());
    MakePair();
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int h = host::OpenFile("CLIENT.DB2", host::kFileReadWrite, host::kFileRaw);
        int r = h < 0 ? -1 : host::LockRegion(h, 0, 1);
        char c = r == host::kLockGranted ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        // Held until the waiter has tried once and paused.
        if (read(release[0], &c, 1) != 1) _exit(3);
        (void)host::UnlockRegion(h, 0, 1);  // the end of the process lets go as well
        c = 'u';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ReleasingPause clock(release[1], ready[0]);
    clock.now = clock_.now;
    host::SetClockSource(&clock);
    const int added = Add("AAA", "after the wait");
    host::SetClockSource(&clock_);
    close(release[1]);  // a holder never asked ends as well
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], release[0]}) close(fd);
    ASSERT_EQ(added, kStoreOk);
    EXPECT_GT(clock.pausedMs, 0);  // it retried, pausing between tries
    SelectedSet.CurrentKey[0] = 0;
    NextRecord();
    EXPECT_STREQ(SelectedSet.CurrentKey, "AAA");
}

TEST_F(RecordLockingTest, KeepOpenKeepsBothLocksUntilClose) {
    Terminal("11");
    ASSERT_TRUE(MakeLockFile());
    MakePair();
    ASSERT_EQ(Add("AAA", "x"), kStoreOk);
    SelectedSet.KeepOpen = 1;
    SelectedSet.CurrentKey[0] = 0;
    NextRecord();
    ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_EQ(LockStateSeenByAnotherProcess("CLIENT.DB1"), 10 + host::kLockConflict);
    EXPECT_EQ(LockStateSeenByAnotherProcess("CLIENT.DB2"), 10 + host::kLockConflict);
    CloseRecordSet();
    EXPECT_EQ(LockStateSeenByAnotherProcess("CLIENT.DB1"), 10 + host::kLockGranted);
    EXPECT_EQ(LockStateSeenByAnotherProcess("CLIENT.DB2"), 10 + host::kLockGranted);
}

// A clock whose first pause (the first lock retry) is told through a pipe.
class ToldPause : public host::FakeClock {
  public:
    explicit ToldPause(int fd) : fd_(fd) {}
    void Pause(int milliseconds) override {
        if (fd_ >= 0) {
            char c = 'w';
            if (write(fd_, &c, 1) != 1) _exit(90);
            fd_ = -1;
        }
        FakeClock::Pause(milliseconds);
    }

  private:
    int fd_;
};

// A workstation that opened the pair and waits for its locks while the
// holder puts a new pair under the names (CLIENT to CLIENT.BK*, NEW to
// CLIENT) and lets go: its operation works on the new pair, and the old
// one, kept as the backup, is left byte for byte.
TEST_F(RecordLockingTest, AnOperationThatWaitedWhileThePairWasReplacedWorksOnTheNewPair) {
    struct Case {
        const char* name;
        std::function<bool()> waiter;    // true when it saw what the new pair holds
        std::vector<std::string> after;  // keys of the new pair afterwards
    } cases[] = {
        {"add", [] { return Add("CCC", "from the waiter") == kStoreOk; }, {"BBB", "CCC"}},
        {"next",
         [] {
             SelectedSet.CurrentKey[0] = 0;
             NextRecord();
             char text[16];
             ReadRecord(text, sizeof text);
             return SelectedSet.StoreStatus == kStoreOk &&
                    std::string(SelectedSet.CurrentKey) == "BBB" && std::string(text) == "new";
         },
         {"BBB"}},
        {"delete",
         [] {
             std::strcpy(SelectedSet.CurrentKey, "BBB");
             return DeleteRecord() == kStoreOk;
         },
         {}},
    };
    Terminal("11");
    ASSERT_TRUE(MakeLockFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f :
             {"CLIENT.DB1", "CLIENT.DB2", "NEW.DB1", "NEW.DB2", "CLIENT.BK1", "CLIENT.BK2"})
            std::remove(f);
        ResetRecordSet();
        UseSet("NEW");
        MakePair();
        ASSERT_EQ(Add("BBB", "new"), kStoreOk);
        CloseRecordSet();
        ResetRecordSet();
        UseSet("CLIENT");
        MakePair();
        ASSERT_EQ(Add("AAA", "old"), kStoreOk);
        const std::string oldIndex = IndexBytes(), oldData = DataBytes();

        // The holder keeps the old pair's locks.
        SelectedSet.KeepOpen = 1;
        SelectedSet.CurrentKey[0] = 0;
        NextRecord();
        ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(told[0]);
            ToldPause clock(told[1]);
            host::SetClockSource(&clock);
            ResetRecordSet();
            UseSet("CLIENT");
            OpenRecordSet(0);
            _exit(SelectedSet.StoreStatus == kStoreOk && c.waiter() ? 0 : 1);
        }
        close(told[1]);
        char w = 0;
        ASSERT_EQ(read(told[0], &w, 1), 1);  // it has opened the old pair and waits
        close(told[0]);
        for (auto [from, to] : {std::pair{"CLIENT.DB1", "CLIENT.BK1"},
                                {"CLIENT.DB2", "CLIENT.BK2"},
                                {"NEW.DB1", "CLIENT.DB1"},
                                {"NEW.DB2", "CLIENT.DB2"}})
            ASSERT_EQ(std::rename(from, to), 0);
        EXPECT_EQ(ReleaseRecordSet(), kStoreOk);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        EXPECT_TRUE(testsupport::ReadBytes(dir_ / "CLIENT.BK1") == oldIndex);
        EXPECT_TRUE(testsupport::ReadBytes(dir_ / "CLIENT.BK2") == oldData);
        ResetRecordSet();
        UseSet("CLIENT");
        std::vector<std::string> keys;
        for (const auto& record : Walk()) keys.push_back(record.first);
        EXPECT_EQ(keys, c.after);
    }
}

}  // namespace
