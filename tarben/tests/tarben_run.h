// Runs the real tarben program in a scratch office directory, handing
// control to a stand-in OVARDO.EXE that records its start.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tarben/tests/codes_files.h"

namespace codes_test {

inline const std::string kConsoleLine =
    "\nConverting Company Codes Data File. Please Wait.........";

// Records its start and its arguments in the file named by OVARDO_MARK.
inline const std::string kStandIn =
    "#!/bin/sh\n"
    "printf 'started with %s arguments\\n' \"$#\" > \"$OVARDO_MARK\"\n";

struct RunResult {
    int status = -1;       // exit status, -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, 0 when none did
    bool overdue = false;  // still running at the deadline, and killed
    std::string output;    // everything written to standard output
};

// A deadline only so that a program stuck for good fails its test instead
// of hanging the run; no test relies on the time a run takes.
constexpr int kRunDeadlineMs = 30000;

class TarbenRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(office_.ok() && outside_.ok());
        officeDir_ = office_.path();
        mark_ = fs::path(outside_.path()) / "ovardo.mark";
    }

    void AddStandIn(const char* name = "OVARDO.EXE") {
        WriteBytes(officeDir_ / name, kStandIn);
        fs::permissions(officeDir_ / name, fs::perms::owner_all);
    }

    void ClearOffice() {
        for (const auto& entry : fs::directory_iterator(officeDir_)) fs::remove(entry.path());
    }

    // Runs build/bin/tarben in the office directory, with env set for it
    // (and no pause after its messages).
    RunResult RunTarben(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        std::error_code ignored;
        fs::remove(mark_, ignored);
        int out[2];
        RunResult run;
        if (pipe(out) != 0) return run;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (chdir(officeDir_.c_str()) != 0) _exit(126);
            setenv("OVARDO_MARK", mark_.c_str(), 1);
            setenv("SUITE_TARBEN_PAUSE", "0", 1);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            execl(SUITE_BIN "/tarben", "tarben", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long waited =
                (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            pollfd p = {out[0], POLLIN, 0};
            const int ready = waited >= kRunDeadlineMs
                                  ? 0
                                  : poll(&p, 1, static_cast<int>(kRunDeadlineMs - waited));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                run.overdue = true;
                kill(pid, SIGKILL);
                break;
            }
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            run.output.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
        return run;
    }

    std::string Mark() const { return fs::exists(mark_) ? ReadBytes(mark_) : "not started"; }

    testsupport::ScratchDir office_, outside_;
    fs::path officeDir_, mark_;
};

}  // namespace codes_test
