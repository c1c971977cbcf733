// The maintenance session lock: two opens conflict even in one process, a
// forked child keeps it after the parent lets go and it ends with the
// child, it does not pass into a program started by exec, the holder's line
// is written and read back, and a name that is a link, a directory or a
// FIFO is refused with the link's target untouched.
#include "suite/host/session_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "suite/host/clock.h"
#include "suite/host/settings.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

class SessionLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(cwd.ok());
        host::ReloadSettings();
        clock.now = host::DateTime{2027, 1, 5, 9, 14, 0, 0};
        host::SetClockSource(&clock);
    }
    void TearDown() override { host::SetClockSource(nullptr); }

    // A take in dosDir as the program TEST on terminal 11.
    int Take(int* handle, std::string* holder, const char* dosDir = "") {
        return host::TakeSessionLock(dosDir, {"TEST", "11"}, handle, holder);
    }
    // What the holder line of this process says.
    static std::string OwnLine() {
        char name[256] = "";
        gethostname(name, sizeof name - 1);
        return "TEST on terminal 11, process " + std::to_string(getpid()) + " on host " + name +
               ", since 05/01/2027 09:14";
    }

    ScratchDir dir;
    CurrentDir cwd{dir.path()};
    EnvVar noSettings{"XDG_CONFIG_HOME", "/nonexistent"};
    host::FakeClock clock;
};

TEST_F(SessionLockTest, TwoOpensInOneProcessConflictAndTheRefusedOneReadsTheHolder) {
    // An earlier session's longer line is replaced whole.
    ASSERT_TRUE(WriteBytes(dir / "MAINT.LOK", std::string(300, 'x') + "\nmore\n"));
    int first = -1, second = -1;
    std::string holder = "stale";
    ASSERT_EQ(Take(&first, &holder), host::kSessionTaken);
    EXPECT_GE(first, 0);
    EXPECT_EQ(holder, "");
    EXPECT_EQ(ReadBytes(dir / "MAINT.LOK").value_or(""), OwnLine() + "\n");

    EXPECT_EQ(Take(&second, &holder), host::kSessionBusy);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(holder, OwnLine());
    // The refused take wrote nothing.
    EXPECT_EQ(ReadBytes(dir / "MAINT.LOK").value_or(""), OwnLine() + "\n");

    ASSERT_EQ(host::ReleaseSessionLock(first), 0);
    EXPECT_EQ(host::ReleaseSessionLock(first), -1);
    EXPECT_EQ(host::LastError(), EBADF);
    EXPECT_EQ(host::SessionLockDescriptor(first), -1);
    ASSERT_EQ(Take(&second, &holder), host::kSessionTaken);
    EXPECT_EQ(host::ReleaseSessionLock(second), 0);
}

TEST_F(SessionLockTest, TheNameIsFoundInAnyCaseAndInADataDirectory) {
    ASSERT_TRUE(WriteBytes(dir / "maint.lok", ""));
    ASSERT_EQ(mkdir((dir / "DATA").c_str(), 0755), 0);
    int here = -1, data = -1, missing = -1;
    std::string holder;
    ASSERT_EQ(Take(&here, &holder), host::kSessionTaken);
    EXPECT_EQ(ReadBytes(dir / "maint.lok").value_or(""), OwnLine() + "\n");
    EXPECT_FALSE(testsupport::Exists(dir / "MAINT.LOK"));
    // Another directory's lock is another lock.
    ASSERT_EQ(Take(&data, &holder, "DATA\\"), host::kSessionTaken);
    EXPECT_EQ(ReadBytes(dir / "DATA/MAINT.LOK").value_or(""), OwnLine() + "\n");
    EXPECT_EQ(Take(&missing, &holder, "NOWHERE\\"), host::kSessionError);
    EXPECT_EQ(host::LastError(), ENOENT);
    EXPECT_EQ(host::ReleaseSessionLock(here), 0);
    EXPECT_EQ(host::ReleaseSessionLock(data), 0);
}

// One byte from a pipe; 0 when the other end closed.
char Await(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
}

TEST_F(SessionLockTest, AForkedChildKeepsTheLockUntilItEnds) {
    int handle = -1;
    std::string holder;
    ASSERT_EQ(Take(&handle, &holder), host::kSessionTaken);
    const int fd = host::SessionLockDescriptor(handle);
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The guardian: it holds the inherited descriptor and nothing else.
        const char ready = host::SessionLockDescriptor(handle) == fd ? 'R' : 'X';
        if (write(toParent[1], &ready, 1) != 1) _exit(2);
        Await(toChild[0]);
        _exit(0);
    }
    ASSERT_EQ(Await(toParent[0]), 'R');
    ASSERT_EQ(host::ReleaseSessionLock(handle), 0);
    int other = -1;
    EXPECT_EQ(Take(&other, &holder), host::kSessionBusy);
    EXPECT_EQ(holder, OwnLine());

    ASSERT_EQ(write(toChild[1], "E", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Take(&other, &holder), host::kSessionTaken);
    EXPECT_EQ(host::ReleaseSessionLock(other), 0);
    for (int p : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(p);
}

TEST_F(SessionLockTest, AProgramStartedByExecDoesNotHoldIt) {
    int handle = -1;
    std::string holder;
    ASSERT_EQ(Take(&handle, &holder), host::kSessionTaken);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_EQ(host::ReleaseSessionLock(handle), 0);
    // Until the child's exec the lock is still its copy's; from then on it
    // is free while the program it started runs on.
    int other = -1;
    int taken = host::kSessionBusy;
    for (int waited = 0; waited < 5000 && taken == host::kSessionBusy; waited += 10) {
        taken = Take(&other, &holder);
        if (taken == host::kSessionBusy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);  // still running
    EXPECT_EQ(taken, host::kSessionTaken);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (taken == host::kSessionTaken) {
        EXPECT_EQ(host::ReleaseSessionLock(other), 0);
    }
}

TEST_F(SessionLockTest, ANameThatIsNotAPlainFileOfOneLinkIsRefusedAndLeftAlone) {
    const std::string target = dir / "CLIENT.DB1";
    const std::string targetBytes = "the client index";
    struct Case {
        const char* what;
        int error;
        void (*make)(const std::string& lockPath, const std::string& target);
    } cases[] = {
        {"a symbolic link to a file", ELOOP,
         [](const std::string& p, const std::string& t) {
             ASSERT_EQ(symlink(t.c_str(), p.c_str()), 0);
         }},
        {"a symbolic link to nothing", ELOOP,
         [](const std::string& p, const std::string& t) {
             ASSERT_EQ(symlink((t + ".NEW").c_str(), p.c_str()), 0);
         }},
        {"a hard link", host::kLockFileHasLinks,
         [](const std::string& p, const std::string& t) {
             ASSERT_EQ(link(t.c_str(), p.c_str()), 0);
         }},
        {"a directory", EISDIR,
         [](const std::string& p, const std::string&) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
        {"a FIFO", host::kNotPlainLockFile,
         [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lockPath = dir / "MAINT.LOK";
        ASSERT_TRUE(WriteBytes(target, targetBytes));
        c.make(lockPath, target);
        int handle = 5;
        std::string holder = "stale";
        EXPECT_EQ(Take(&handle, &holder), host::kSessionError);
        EXPECT_EQ(host::LastError(), c.error);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(holder, "");
        EXPECT_EQ(ReadBytes(target).value_or("(absent)"), targetBytes);
        EXPECT_FALSE(testsupport::Exists(target + ".NEW"));
        struct stat st;
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, static_cast<off_t>(targetBytes.size()));
        std::error_code ignored;
        std::filesystem::remove(lockPath, ignored);
    }
}

}  // namespace
