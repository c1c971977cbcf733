// Locks: none on a workstation numbered "0x", the DB.LOK byte around
// creating and opening, byte 0 of both files around everything else, and
// waiting for another process that holds them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST_F(RecordLockingTest, WaitsWhileAnotherProcessHoldsThePair) {
    Terminal("11");
    ASSERT_TRUE(MakeLockFile());
    MakePair();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int h = host::OpenFile("CLIENT.DB2", host::kFileReadWrite, host::kFileRaw);
        int r = h < 0 ? -1 : host::LockRegion(h, 0, 1);
        char c = r == host::kLockGranted ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        usleep(200 * 1000);
        host::UnlockRegion(h, 0, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ASSERT_EQ(Add("AAA", "after the wait"), kStoreOk);
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_GT(clock_.pausedMs, 0);  // it retried, pausing between tries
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

}  // namespace
