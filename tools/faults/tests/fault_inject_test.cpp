// The fault injector, preloaded into a probe that makes file calls on
// demand: what it counts (only the office's calls, through descriptors and
// their duplicates too), that exactly the chosen call fails or kills, and
// that a program started by exec runs without it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

using Env = std::map<std::string, std::string>;

struct ProbeRun {
    // Stays -1 when no pipe could be made, which no expected status equals.
    int status = -1;  // exit status; 128 + signal when killed
    std::string output;
};

// Runs the probe in dir with the injector preloaded for that directory.
ProbeRun Probe(const std::string& dir, const Env& env, const std::vector<std::string>& calls) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        dup2(out[1], 1);
        // The probe's relative names such as "A" must lie in the office. The separate codes 126
        // and 127 tell a failed chdir from a failed exec.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Set after the fork, so the test program's own environment is unchanged. The loader reads
        // it at the exec below, and the calls made up to then are not intercepted.
        setenv("LD_PRELOAD", FAULT_INJECT, 1);
        setenv("FAULT_DIR", dir.c_str(), 1);
        // Applied last, so a test's own settings win over the ones above.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        // The array borrows the strings of calls, which live until the exec. execv needs the
        // closing null.
        std::vector<char*> argv{const_cast<char*>(FAULT_PROBE)};
        for (const auto& c : calls) argv.push_back(const_cast<char*>(c.c_str()));
        argv.push_back(nullptr);
        execv(FAULT_PROBE, argv.data());
        _exit(127);
    }
    // As long as the parent held the write end open, the read loop would never see the end of the
    // output.
    close(out[1]);
    ProbeRun run;
    // The output is drained before waitpid, since a probe facing a full pipe would block and never
    // exit.
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A probe ended by SIGKILL gives 128 + 9 = 137, following the shell's convention.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The counts lines a run wrote, without their pid.
std::vector<std::string> CountLines(const std::string& file) {
    std::vector<std::string> lines;
    const std::string text = testsupport::ReadBytes(file).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // Cuts through the first space, so "pid=12 open=1 close=0" becomes "open=1 close=0" and
        // can be compared between runs.
        lines.push_back(line.substr(line.find(' ') + 1));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The last component is used to build names like "../office/A", which leave the working directory
// and come back, so the handling of ".." is tested too.
std::string Base(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

TEST(FaultInject, CountsEachClassOfTheOfficesCallsAndNothingOutside) {
    testsupport::ScratchDir office, outside;
    // Kept in the second directory so that the counts file and the foreign file X are no part of
    // what is being counted.
    const std::string counts = outside / "counts.txt";
    const std::string elsewhere = outside / "X";
    // The expected line follows from this list: write=3 is the write, the pwrite and the write
    // after dup, and stat=3 is fstat, stat and lstat. unlink=2 is unlink and remove, and lock=2 is
    // lock and flock. The calls after the foreign creat must add nothing.
    const auto run = Probe(office.path(), {{"FAULT_COUNTS", counts}},
                           {// office files, by relative names and through a duplicate
                            "creat:A", "write", "pwrite", "dup", "write", "fsync", "lock", "flock",
                            "fstat", "ftruncate", "read", "pread", "close", "stat:A",
                            "lstat:../" + Base(office.path()) + "/A", "rename:A:B", "link:B:" + office.path() + "/C",
                            "unlink:C", "remove:B", "readdir:.",
                            // a file outside, also reached from the office by ".."
                            "creat:" + elsewhere, "write", "fsync", "close", "stat:../" + Base(outside.path()) + "/X",
                            "readdir:" + outside.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find("other"), std::string::npos) << run.output;
    // readdir: the opendir, two entries and the end; close: the descriptor
    // and the directory stream.
    EXPECT_EQ(CountLines(counts),
              std::vector<std::string>{"open=1 close=2 read=2 write=3 fsync=1 rename=1 link=1 "
                                       "unlink=2 stat=3 ftruncate=1 readdir=4 lock=2"});
}

TEST(FaultInject, FailsExactlyTheChosenCallWithoutMakingIt) {
    // Each case names a class, a number and an error, then the probe's calls and the lines it
    // should print. Most add a later call that shows the effect: after a failed open, stat gives
    // ENOENT because the file was never made. In the stat case fstat takes number 1, so number 2
    // falls on stat:A.
    const struct {
        const char* op;
        const char* at;
        const char* mode;
        std::vector<std::string> calls;
        const char* output;
    } cases[] = {
        {"write", "2", "ENOSPC", {"creat:A", "write", "write", "write", "fstat"},
         "creat ok\nwrite ok\nwrite ENOSPC\nwrite ok\nfstat ok\n"},
        {"open", "1", "EIO", {"creat:A", "stat:A"}, "creat EIO\nstat ENOENT\n"},
        {"stat", "2", "EIO", {"creat:A", "fstat", "stat:A", "lstat:A"},
         "creat ok\nfstat ok\nstat EIO\nlstat ok\n"},
        {"rename", "1", "EIO", {"creat:A", "rename:A:B", "stat:A", "stat:B"},
         "creat ok\nrename EIO\nstat ok\nstat ENOENT\n"},
        {"unlink", "1", "ENOSPC", {"creat:A", "unlink:A", "stat:A"},
         "creat ok\nunlink ENOSPC\nstat ok\n"},
        {"readdir", "2", "EIO", {"readdir:.", "readdir:."}, "readdir EIO\nreaddir ok\n"},
        {"lock", "1", "EIO", {"creat:A", "lock", "lock"}, "creat ok\nlock EIO\nlock ok\n"},
        {"lock", "2", "ENOLCK", {"creat:A", "lock", "lock"}, "creat ok\nlock ok\nlock ENOLCK\n"},
        {"read", "2", "ENOTCONN", {"creat:A", "read", "pread"},
         "creat ok\nread ok\npread ENOTCONN\n"},
        {"write", "1", "ESTALE", {"creat:A", "write", "write"},
         "creat ok\nwrite ESTALE\nwrite ok\n"},
        {"read", "1", "EIO", {"creat:A", "pread", "read"}, "creat ok\npread EIO\nread ok\n"},
        {"fsync", "1", "EIO", {"creat:A", "dup", "fsync"}, "creat ok\ndup ok\nfsync EIO\n"},
        {"close", "1", "EIO", {"creat:A", "close", "close"}, "creat ok\nclose EIO\nclose ok\n"},
        {"ftruncate", "1", "ENOSPC", {"creat:A", "ftruncate"}, "creat ok\nftruncate ENOSPC\n"},
        {"link", "1", "EIO", {"creat:A", "link:A:B", "stat:B"},
         "creat ok\nlink EIO\nstat ENOENT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " #" + c.at + " " + c.mode);
        // A new directory for each case, so a file left by one cannot change the result of the
        // next.
        testsupport::ScratchDir office;
        const auto run =
            Probe(office.path(), {{"FAULT_OP", c.op}, {"FAULT_AT", c.at}, {"FAULT_MODE", c.mode}},
                  c.calls);
        // An injected error reaches the probe as an ordinary failed call; it goes on with its list
        // and ends with 0.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(FaultInject, KillEndsTheProcessJustBeforeTheChosenCallAndSaysWhichItWas) {
    testsupport::ScratchDir office, outside;
    const std::string report = outside / "report.txt";
    const auto run = Probe(office.path(),
                           {{"FAULT_OP", "unlink"}, {"FAULT_AT", "1"}, {"FAULT_MODE", "kill"},
                            {"FAULT_REPORT", report}},
                           {"creat:A", "unlink:A", "stat:A"});
    EXPECT_EQ(run.status, 128 + SIGKILL);
    // Output stops after the creat, so neither the unlink nor the stat got as far as printing a
    // result.
    EXPECT_EQ(run.output, "creat ok\n");
    // The file is still there, which shows that the kill came before the real unlink.
    EXPECT_TRUE(testsupport::Exists(office / "A"));
    const std::string said = testsupport::ReadBytes(report).value_or("");
    // The search text starts after the pid, which differs from run to run.
    EXPECT_NE(said.find(" unlink #1 kill: unlink(A)\n"), std::string::npos) << said;
}

TEST(FaultInject, AProgramStartedByExecRunsWithoutTheInjector) {
    testsupport::ScratchDir office, outside;
    const std::string counts = outside / "counts.txt";
    // The second write is the new program's: it is neither failed nor
    // counted, and only the first program's counts are written, at its exec.
    const auto run = Probe(office.path(),
                           {{"FAULT_OP", "write"}, {"FAULT_AT", "2"}, {"FAULT_MODE", "EIO"},
                            {"FAULT_COUNTS", counts}},
                           {"creat:A", "write", "exec", "open:A", "write", "write"});
    EXPECT_EQ(run.status, 0);
    // Two writes follow the exec because a new program's counters would start from zero. Had the
    // injector come along, the second of them would be its number 2 and print EIO. The unchanged
    // pid would not have held it back, so this rests on the cleaned environment.
    EXPECT_EQ(run.output, "creat ok\nwrite ok\nopen ok\nwrite ok\nwrite ok\n");
    // Exactly one line is expected; a second would mean that the new program had written counts at
    // its own exit.
    EXPECT_EQ(CountLines(counts),
              std::vector<std::string>{"open=1 close=0 read=0 write=1 fsync=0 rename=0 link=0 "
                                       "unlink=0 stat=0 ftruncate=0 readdir=0 lock=0"});
}

}  // namespace
