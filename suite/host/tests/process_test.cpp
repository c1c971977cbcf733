// Processes: commands run without a shell, quiet runs, start failures and
// signals, program replacement passing open files, and the exit hook.
#include "suite/host/process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "suite/host/fatal.h"
#include "suite/host/files.h"
#include "suite/host/settings.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

int hookRuns = 0;
void CountHook() {
    ++hookRuns;
}

// A program's fatal handler that tells what it was given and how often the
// terminal had been put back by then, and returns.
void SayAndReturn(int status, const char* message) {
    std::fprintf(stderr, "after %d hand-overs: %d %s\n", hookRuns, status, message);
}

// The terminal goes back before the program's handler runs; a handler that
// returns still ends the program, with the status; without one the reason
// goes to standard error.
TEST(FatalEndDeathTest, TerminalBackFirstThenTheProgramsHandler) {
    EXPECT_EXIT(
        {
            host::SetHandOverHook(CountHook);
            host::SetFatalHandler(SayAndReturn);
            host::EndFatally(7, "no terminal");
        },
        testing::ExitedWithCode(7), "after 1 hand-overs: 7 no terminal");
    EXPECT_EXIT(
        {
            host::SetFatalHandler(nullptr);
            host::EndFatally(3, "the reason");
        },
        testing::ExitedWithCode(3), "the reason");
}

class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(cwd.ok());
        hookRuns = 0;
        host::ReloadSettings();
    }
    void TearDown() override {
        host::SetHandOverHook(nullptr);
        host::CloseAllFiles();
    }

    ScratchDir dir;
    CurrentDir cwd{dir.path()};
    EnvVar noSettings{"XDG_CONFIG_HOME", "/nonexistent"};
};

TEST_F(ProcessTest, RunAndWaitPassesArgumentsWithoutAShell) {
    char sh[] = "/bin/sh", c[] = "-c", script[] = "printf '%s|' \"$@\" > out.txt; exit 7",
         name[] = "sh", a1[] = "two words", a2[] = "$HOME;*";
    char* argv[] = {sh, c, script, name, a1, a2, nullptr};
    EXPECT_EQ(host::RunAndWait("/bin/sh", argv, true), 7);
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "two words|$HOME;*|");
}

// Quiet: output to the null device, and no keys taken from the program's
// input. The loud run shows both and reads the waiting line.
TEST_F(ProcessTest, QuietRunsDetachFromTheProgramsStreams) {
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "key\n", 4), 4);
    close(keys[1]);
    ASSERT_TRUE(WriteBytes(dir / "seen.txt", ""));
    int capture = open((dir / "seen.txt").c_str(), O_WRONLY);
    ASSERT_GE(capture, 0);
    int saved[3] = {dup(0), dup(1), dup(2)};
    ASSERT_EQ(dup2(keys[0], 0), 0);
    ASSERT_EQ(dup2(capture, 1), 1);
    ASSERT_EQ(dup2(capture, 2), 2);
    char sh[] = "/bin/sh", c[] = "-c",
         script[] = "echo out; echo err >&2; if read line; then echo \"in:$line\"; fi";
    char* argv[] = {sh, c, script, nullptr};
    int quiet = host::RunAndWait("/bin/sh", argv, true);
    int loud = host::RunAndWait("/bin/sh", argv, false);
    for (int fd = 0; fd < 3; ++fd) {
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    close(capture);
    close(keys[0]);
    EXPECT_EQ(quiet, 0);
    EXPECT_EQ(loud, 0);
    EXPECT_EQ(ReadBytes(dir / "seen.txt"), "out\nerr\nin:key\n");  // only the loud run
}

TEST_F(ProcessTest, StartFailuresAndSignalsAreReported) {
    char name[] = "nothing";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunAndWait((dir / "nothing").c_str(), argv, true), -1);
    EXPECT_EQ(host::LastError(), ENOENT);

    char sh[] = "/bin/sh", c[] = "-c", script[] = "kill -9 $$";
    char* killed[] = {sh, c, script, nullptr};
    EXPECT_EQ(host::RunAndWait("/bin/sh", killed, true), 128 + 9);

    host::SetHandOverHook(CountHook);
    EXPECT_EQ(host::ReplaceProgram((dir / "nothing").c_str(), argv), -1);
    EXPECT_EQ(host::LastError(), ENOENT);
    EXPECT_EQ(hookRuns, 1);
}

// The new program gets the open files, and the hand-over runs first.
TEST_F(ProcessTest, ReplaceProgramPassesOpenFiles) {
    ASSERT_TRUE(WriteBytes(dir / "INHERIT.DAT", "passed on"));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        host::SetHandOverHook([] { testsupport::WriteBytes("hook.txt", "ran"); });
        int h = host::OpenFile("INHERIT.DAT", host::kFileRead, host::kFileRaw);
        if (h < 0) _exit(2);
        std::string script = "cat <&" + std::to_string(host::HostDescriptor(h)) + " > got.txt";
        char sh[] = "sh", c[] = "-c";
        char* argv[] = {sh, c, script.data(), nullptr};
        (void)host::ReplaceProgram("/bin/sh", argv);  // back here only when it failed: status 4
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(dir / "got.txt"), "passed on");
    EXPECT_EQ(ReadBytes(dir / "hook.txt"), "ran");
}

TEST_F(ProcessTest, ExitProgramRunsTheHookAndEndsWithTheStatus) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        host::SetHandOverHook([] { testsupport::WriteBytes("exit.txt", "handed over"); });
        host::ExitProgram(42);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(ReadBytes(dir / "exit.txt"), "handed over");
}

}  // namespace
