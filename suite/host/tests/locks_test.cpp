// Byte-range locks between two processes and between two handles of one,
// and the requests that are errors rather than conflicts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/host/files.h"
#include "suite/host/settings.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

class LocksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(cwd.ok());
        ASSERT_TRUE(WriteBytes(dir / "DB.LOK", std::string(16, '\0')));
        host::ReloadSettings();
    }
    void TearDown() override { host::CloseAllFiles(); }

    int Open() { return host::OpenFile("DB.LOK", host::kFileReadWrite, host::kFileRaw); }

    ScratchDir dir;
    CurrentDir cwd{dir.path()};
    EnvVar noSettings{"XDG_CONFIG_HOME", "/nonexistent"};
};

// One byte from a pipe; 0 when the other end closed.
char Await(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
}

TEST_F(LocksTest, SecondProcessConflictsUntilTheFirstReleases) {
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Its own open of the file: a handle inherited over fork would share
        // the parent's open file description and so its locks.
        int h = Open();
        char report = 'E';
        if (h >= 0 && Await(toChild[0]) == 'L') {
            int first = host::LockRegion(h, 5, 1);
            int outside = host::LockRegion(h, 6, 2);  // next byte is free
            report = first == host::kLockConflict && outside == host::kLockGranted ? 'C' : 'X';
        }
        if (write(toParent[1], &report, 1) != 1) _exit(2);
        report = 'E';
        if (h >= 0 && Await(toChild[0]) == 'U')
            report = host::LockRegion(h, 5, 1) == host::kLockGranted ? 'G' : 'X';
        if (write(toParent[1], &report, 1) != 1) _exit(2);
        _exit(0);
    }
    int h = Open();
    ASSERT_GE(h, 0);
    ASSERT_EQ(host::LockRegion(h, 5, 1), host::kLockGranted);
    ASSERT_EQ(write(toChild[1], "L", 1), 1);
    EXPECT_EQ(Await(toParent[0]), 'C');
    ASSERT_EQ(host::UnlockRegion(h, 5, 1), host::kLockGranted);
    ASSERT_EQ(write(toChild[1], "U", 1), 1);
    EXPECT_EQ(Await(toParent[0]), 'G');
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(LocksTest, TwoHandlesOfOneProcessConflict) {
    int a = Open();
    int b = Open();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(host::LockRegion(a, 0, 4), host::kLockGranted);
    EXPECT_EQ(host::LockRegion(a, 2, 1), host::kLockGranted);  // own lock again
    EXPECT_EQ(host::LockRegion(b, 3, 1), host::kLockConflict);
    EXPECT_EQ(host::LockRegion(b, 4, 1), host::kLockGranted);

    // Closing another handle of the same file keeps a's lock.
    int c = Open();
    ASSERT_GE(c, 0);
    ASSERT_EQ(host::CloseFile(c), 0);
    EXPECT_EQ(host::LockRegion(b, 0, 1), host::kLockConflict);

    // Closing the owning handle releases its locks.
    ASSERT_EQ(host::CloseFile(a), 0);
    EXPECT_EQ(host::LockRegion(b, 0, 4), host::kLockGranted);
}

TEST_F(LocksTest, BadRequestsAreErrorsNotConflicts) {
    int h = Open();
    ASSERT_GE(h, 0);
    ASSERT_EQ(host::CloseFile(h), 0);
    struct Case {
        int handle;
        long offset, length;
    } cases[] = {{h, 0, 1}, {-1, 0, 1}, {4711, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(host::LockRegion(c.handle, c.offset, c.length), host::kLockError) << c.handle;
        EXPECT_EQ(host::UnlockRegion(c.handle, c.offset, c.length), host::kLockError);
    }
    int open = Open();
    ASSERT_GE(open, 0);
    EXPECT_EQ(host::LockRegion(open, -1, 1), host::kLockError);
    EXPECT_EQ(host::LockRegion(open, 0, 0), host::kLockError);
    EXPECT_EQ(host::UnlockRegion(open, 0, 1), host::kLockGranted);  // nothing held
}

}  // namespace
