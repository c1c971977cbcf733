// Program chaining: finding the program file, the command tail, the real
// replacement of a process, and the abort clean-up.
#include "suite/runtime/chaining.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "tests/support/scratch.h"

namespace {
// AbortCleanUpByProgram zeroes this before each call, so a row reads 0 or 1 and not a running
// total. AbortHook itself stands outside the unnamed namespace to keep external linkage.
int abortHookCalls = 0;
}  // namespace

// The program's clean-up hook that an abort runs, counted.
void AbortHook() {
    ++abortHookCalls;
}

namespace {

using testsupport::CurrentDir;
using testsupport::ScratchDir;

// Gives each test an empty directory as its current one, because programs are looked up by bare
// name. cwd_ is built from dir_'s path and declared after it, so it is destroyed first.
class Chaining : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        cwd_ = std::make_unique<CurrentDir>(dir_.path());
        ASSERT_TRUE(cwd_->ok());
    }
    void Make(const std::string& name, const std::string& text = "", mode_t mode = 0644) {
        ASSERT_TRUE(testsupport::WriteBytes(dir_ / name, text));
        ASSERT_EQ(chmod((dir_ / name).c_str(), mode), 0);
    }

    ScratchDir dir_;
    std::unique_ptr<CurrentDir> cwd_;
};

// One row: the files to create, where a trailing '/' makes a directory instead, the name asked for
// and the name expected back.
struct SearchCase {
    const char* name;
    std::vector<std::string> files;
    const char* asked;
    const char* found;  // nullptr: none
};

TEST_F(Chaining, FindProgramFileSearchOrder) {
    const SearchCase cases[] = {
        {"the name unchanged first", {"PROG", "PROG.COM", "PROG.EXE"}, "PROG", "PROG"},
        {".COM before .EXE", {"PROG.COM", "PROG.EXE"}, "PROG", "PROG.COM"},
        {".EXE last", {"PROG.EXE"}, "PROG", "PROG.EXE"},
        {"an extension is tried unchanged only",
         {"PROG.EXE.COM", "PROG.EXE.EXE"},
         "PROG.EXE",
         nullptr},
        {"found whatever its case", {"prog.exe"}, "PROG", "PROG.EXE"},
        {"a directory is no program", {"PROG/", "PROG.EXE"}, "PROG", "PROG.EXE"},
        {"nothing there", {"OTHER.EXE"}, "PROG", nullptr},
        {"the search path is not used", {}, "sh", nullptr},
        {"empty name", {"PROG.EXE"}, "", nullptr},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per row, so that a PROG.COM left by one row can't satisfy the next.
        ScratchDir dir;
        CurrentDir here(dir.path());
        for (const std::string& f : c.files) {
            if (f.back() == '/') {
                ASSERT_EQ(mkdir((dir / f).c_str(), 0755), 0);
            } else {
                ASSERT_TRUE(testsupport::WriteBytes(dir / f, ""));
            }
        }
        char found[80] = "unchanged";
        bool ok = FindProgramFile(c.asked, found, sizeof found);
        EXPECT_EQ(ok, c.found != nullptr);
        // The result is the asked name plus the extension that matched, not the spelling on disk:
        // prog.exe asked for as PROG comes back as PROG.EXE. After a failed search the buffer's
        // contents are not checked.
        if (c.found != nullptr) {
            EXPECT_STREQ(found, c.found);
        }
    }
}

struct TailCase {
    const char* name;
    std::vector<std::string> args;
    std::string tail;
    int count;
};

// An argument costs its length plus one space. 125 characters make exactly 126; 60 and 64 make 61
// + 65 = 126, which leaves no room for "z". With 60 and 70 the second would reach 61 + 71 = 132,
// so it is dropped, and so is "z", although 61 + 2 would fit.
TEST(CommandTail, ArgumentsAfterOneSpaceUpTo126Characters) {
    const std::string x60(60, 'x'), y64(64, 'y'), y70(70, 'y');
    const TailCase cases[] = {
        {"Home restarts with Y", {"Y"}, " Y", 1},
        {"no arguments", {}, "", 0},
        {"ends at the first empty argument", {"A", "", "B"}, " A", 1},
        {"spaces inside an argument stay", {"A B", "C"}, " A B C", 2},
        {"125 characters fill the tail", {std::string(125, 'a')}, " " + std::string(125, 'a'), 1},
        {"126 characters do not fit", {std::string(126, 'a')}, "", 0},
        {"exactly 126 in all", {x60, y64, "z"}, " " + x60 + " " + y64, 2},
        {"one that does not fit drops all after it", {x60, y70, "z"}, " " + x60, 1},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> args;
        // The pointers borrow from c.args, which outlives the call; the null pointer pushed
        // afterwards ends the list.
        for (const std::string& a : c.args) args.push_back(a.c_str());
        args.push_back(nullptr);
        char tail[kCommandTailMax + 1];
        EXPECT_EQ(BuildCommandTail(args.data(), tail), c.count);
        EXPECT_EQ(std::string(tail), c.tail);
    }
    // Starts with text in the buffer to show that a null list still writes an empty tail.
    char tail[kCommandTailMax + 1] = "junk";
    EXPECT_EQ(BuildCommandTail(nullptr, tail), 0);
    EXPECT_STREQ(tail, "");
}

// Runs body in a child process and returns its exit status (-1 when it did
// not exit normally), so that a successful start replaces the child only.
template <typename Body>
int InChild(Body body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and stream buffers copied from the test process, which would
    // otherwise run or be flushed a second time.
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reports how it was started, its arguments, one environment variable and
// what is left to read of the descriptor named in CHAIN_FD.
const char kReporter[] =
    "#!/bin/sh\n"
    "{\n"
    "  echo \"file=$0 count=$#\"\n"
    "  for a in \"$@\"; do echo \"[$a]\"; done\n"
    "  echo \"env=$CHAIN_ENV\"\n"
    "  cat <&\"$CHAIN_FD\"\n"
    "} > REPORT.TXT\n"
    "exit 7\n";

// Both programs match REPORT, so this also checks that .COM wins whatever its case. The
// 130-character argument can't fit the tail, so it and "after" are dropped and the script counts
// 2.
TEST_F(Chaining, StartProgramReplacesTheProcess) {
    Make("report.com", kReporter, 0755);
    Make("REPORT.EXE", "#!/bin/sh\necho wrong > REPORT.TXT\n", 0755);
    Make("DATA.TXT", "HEAD:the rest of the open file\n");
    const std::string tooLong(130, 'L');

    int status = InChild([&] {
        // Reads the 5 bytes "HEAD:" before the start. An inherited descriptor keeps its position,
        // so the script's cat prints just what follows them.
        int handle = host::OpenFile("DATA.TXT", host::kFileRead, host::kFileRaw);
        char head[5];
        if (handle < 0 || host::ReadFile(handle, head, sizeof head) != 5) return 90;
        setenv("CHAIN_FD", std::to_string(host::HostDescriptor(handle)).c_str(), 1);
        setenv("CHAIN_ENV", "passed on", 1);
        const char* args[] = {"Y", "two words", tooLong.c_str(), "after", nullptr};
        StartProgram("REPORT", args);
        return 91;  // only when the start failed
    });
    EXPECT_EQ(status, 7) << "the started program's own exit status";
    EXPECT_EQ(testsupport::ReadBytes(dir_ / "REPORT.TXT").value_or("none"),
              "file=report.com count=2\n[Y]\n[two words]\nenv=passed on\n"
              "the rest of the open file\n");
}

// MISSING finds no file; PLAIN and PLAIN.EXE name one that has no execute permission. The start
// has to return in both situations.
TEST_F(Chaining, FailedStartReturnsMinusOne) {
    Make("PLAIN.EXE", "#!/bin/sh\ntouch RAN\n", 0644);  // not executable
    const char* none[] = {nullptr};
    for (const char* name : {"MISSING", "MISSING.EXE", "PLAIN", "PLAIN.EXE"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(InChild([&] { return StartProgram(name, none) == -1 ? 0 : 1; }), 0);
    }
    // Needed beside the exit status: had the script run, it would have ended with 0 too, the same
    // as a correct failure.
    EXPECT_FALSE(testsupport::Exists(dir_ / "RAN"));
}

struct AbortCase {
    const char* program;
    bool hook;
    bool closes;
};

// The name is compared whole: CLIENT runs the hook, CLIENT.EXE just closes files. OVD and NOABORT
// do neither, and an empty name still closes.
TEST_F(Chaining, AbortCleanUpByProgram) {
    Make("OPEN.DAT", "x");
    const AbortCase cases[] = {
        {"OVD", false, false},       {"NOABORT", false, false},   {"AVARDO", true, true},
        {"CLIENT", true, true},      {"KLENDO.EXE", false, true}, {"", false, true},
        {"CLIENT.EXE", false, true},
    };
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.program);
        std::snprintf(CurrentProgram, sizeof CurrentProgram, "%s", c.program);
        int handle = host::OpenFile("OPEN.DAT", host::kFileRead, host::kFileRaw);
        ASSERT_GE(handle, 0);
        abortHookCalls = 0;
        AbortCleanUp();
        EXPECT_EQ(abortHookCalls, c.hook ? 1 : 0);
        char byte;
        // The file holds one byte, so a handle still open reads 1 and -1 means that the clean-up
        // closed it.
        EXPECT_EQ(host::ReadFile(handle, &byte, 1) == -1, c.closes);
        (void)host::CloseFile(handle);  // fails where the case closed it already
    }
    // CurrentProgram is global, so it is emptied for tests that run later in the same process.
    CurrentProgram[0] = '\0';
}

}  // namespace
