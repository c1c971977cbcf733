// The terminal restore on ending signals: the restore runs before the signal
// ends the program, and taking the handlers away leaves alone a handler that
// was installed after them.
#include "suite/host/terminal_restore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

void TheirHandler(int) {}
void EarlierHandler(int) {}
void NoRestore() {}

int restorePipe = -1;
void RestoreByWriting() {
    const char mark = 'R';
    if (write(restorePipe, &mark, 1) != 1) _exit(3);
}

struct sigaction Handler(void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

void (*CurrentHandler(int signal))(int) {
    struct sigaction current;
    EXPECT_EQ(sigaction(signal, nullptr, &current), 0);
    return current.sa_handler;
}

class TerminalRestore : public ::testing::Test {
  protected:
    void SetUp() override {
        sigaction(SIGINT, nullptr, &savedInt_);
        sigaction(SIGTERM, nullptr, &savedTerm_);
    }
    void TearDown() override {
        host::RemoveTerminalRestore();
        sigaction(SIGINT, &savedInt_, nullptr);
        sigaction(SIGTERM, &savedTerm_, nullptr);
    }
    struct sigaction savedInt_, savedTerm_;
};

TEST_F(TerminalRestore, RemovingPutsBackOnlyWhereOursIsStillInstalled) {
    struct sigaction earlier = Handler(&EarlierHandler);
    ASSERT_EQ(sigaction(SIGINT, &earlier, nullptr), 0);
    ASSERT_EQ(sigaction(SIGTERM, &earlier, nullptr), 0);
    host::InstallTerminalRestore(&NoRestore);
    EXPECT_NE(CurrentHandler(SIGINT), &EarlierHandler);
    EXPECT_NE(CurrentHandler(SIGTERM), &EarlierHandler);

    // Somebody installs a handler of their own after ours.
    struct sigaction theirs = Handler(&TheirHandler);
    ASSERT_EQ(sigaction(SIGTERM, &theirs, nullptr), 0);
    host::RemoveTerminalRestore();
    EXPECT_EQ(CurrentHandler(SIGTERM), &TheirHandler);   // theirs stays
    EXPECT_EQ(CurrentHandler(SIGINT), &EarlierHandler);  // ours gave way to the earlier one
}

TEST_F(TerminalRestore, TheSignalRestoresTheTerminalAndEndsTheProgram) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        restorePipe = fds[1];
        host::InstallTerminalRestore(&RestoreByWriting);
        raise(SIGTERM);
        _exit(0);  // not reached: the signal ends the program
    }
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    char got[4] = {};
    ssize_t n = read(fds[0], got, sizeof got);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ASSERT_EQ(n, 1);
    EXPECT_EQ(got[0], 'R');
}

}  // namespace
