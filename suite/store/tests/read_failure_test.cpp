// Reads and locks the host refuses (an I/O error; a network file system
// that lost its server, the file or the lock) end store operations as
// access failures, never as damage, absence or success: in process for a
// block file, and for whole recordtool runs with one call failed by the
// preloaded fault injector.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "suite/store/block_file.h"
#include "tests/support/fault_counts.h"
#include "tests/support/scratch.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::ScratchDir;

// A block past the end of the file is no read error; a read the host
// refuses is one. /proc/self/mem gives a real EIO for an address that is
// not mapped (0), through the same positioned read as any file (opened by
// a name of the working directory, as the store opens its files).
TEST(ReadFailure, ABlockFileTellsAReadErrorFromABlockPastTheEnd) {
    ScratchDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir / "F.DB1", std::string(3 * 128, 'x')));
    testsupport::CurrentDir cwd(dir.path());
    const int file = host::OpenFile("F.DB1", host::kFileRead, host::kFileRaw);
    ASSERT_GE(file, 0) << host::LastError();
    BlockFile blocks;
    blocks.Attach(file, 128);
    EXPECT_NE(blocks.Block(3), nullptr);
    EXPECT_EQ(blocks.Block(4), nullptr);
    EXPECT_FALSE(blocks.ReadFailed());
    EXPECT_EQ(host::CloseFile(file), 0);

    ASSERT_EQ(symlink("/proc/self/mem", (dir / "MEM").c_str()), 0);
    const int mem = host::OpenFile("MEM", host::kFileRead, host::kFileRaw);
    ASSERT_GE(mem, 0) << host::LastError();
    blocks.Attach(mem, 128);
    EXPECT_EQ(blocks.Block(1), nullptr);
    EXPECT_TRUE(blocks.ReadFailed());
    EXPECT_EQ(host::LastError(), EIO);
    // The next operation starts afresh.
    blocks.Attach(mem, 128);
    EXPECT_FALSE(blocks.ReadFailed());
    EXPECT_EQ(host::CloseFile(mem), 0);
}

// recordtool in dir with the injector failing call number at of class op
// (at 0: none, the counts written to counts); its exit status, and its
// standard output and error in *out (by way of outFile).
int RecordTool(const std::string& dir, const std::vector<std::string>& args, const char* op, int at,
               const char* mode, const std::string& outFile, std::string* out,
               const std::string& counts = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        const int to = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (to < 0) _exit(126);
        dup2(to, 1);
        dup2(to, 2);
        setenv("LD_PRELOAD", FAULT_INJECT, 1);
        setenv("FAULT_DIR", dir.c_str(), 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        if (!counts.empty()) setenv("FAULT_COUNTS", counts.c_str(), 1);
        if (at > 0) {
            setenv("FAULT_OP", op, 1);
            setenv("FAULT_AT", std::to_string(at).c_str(), 1);
            setenv("FAULT_MODE", mode, 1);
        }
        std::vector<char*> argv{const_cast<char*>(SUITE_BIN "/recordtool")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    *out = testsupport::ReadBytes(outFile).value_or("");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int CallsOf(const std::string& counts, const std::string& op) {
    return testsupport::CountedCalls(counts, op);
}

// Every read and every lock call of a check and of a dump of a small
// office's client pair, failed in turn: a run whose read or lock failed
// fails with the access failure's words and never calls the pair damaged
// (an earlier version took a failed read for a short, damaged file); only
// a failed release, left to the close that drops the lock anyway, may end
// as the clean run did. Lock requests are never retried as if another
// holder had the byte (the injector fails one call only, so a retry would
// have carried on as if nothing had been lost).
TEST(ReadFailure, EveryFailedReadOrLockOfARecordToolRunIsAnAccessFailure) {
    ScratchDir office, outside;
    std::string out;
    ASSERT_EQ(testsupport::RunProgram({SUITE_BIN "/sampleoffice", office.path(), "--clients", "30"},
                                      &out),
              0)
        << out;
    const std::string pair = office / "CLIENT";
    const std::string outFile = outside / "recordtool.out";
    // The store takes every read error alike, and every lock error but a
    // conflict: one errno of each stands for the others.
    const struct {
        const char* op;
        const char* mode;
    } faults[] = {{"read", "EIO"}, {"lock", "ENOLCK"}};
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check", pair}, std::vector<std::string>{"dump", pair}}) {
        const std::string counts = outside / (command[0] + ".counts");
        std::string clean;
        ASSERT_EQ(RecordTool(office.path(), command, "", 0, "", outFile, &clean, counts), 0)
            << clean;
        for (const auto& fault : faults) {
            const int calls = CallsOf(counts, fault.op);
            ASSERT_GT(calls, 1) << command[0] << " " << fault.op;
            int failed = 0;
            for (int at = 1; at <= calls; ++at) {
                SCOPED_TRACE(command[0] + " " + fault.op + " " + std::to_string(at) + " of " +
                             std::to_string(calls) + " " + fault.mode);
                const int status =
                    RecordTool(office.path(), command, fault.op, at, fault.mode, outFile, &out);
                EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
                if (status == 0 && std::string(fault.op) == "lock") {
                    EXPECT_EQ(out, clean) << "a release that failed changed the outcome";
                    continue;
                }
                ++failed;
                EXPECT_NE(status, 0) << out;
                EXPECT_TRUE(out.find("would not open, lock or read") != std::string::npos ||
                            out.find("cannot read the pair") != std::string::npos)
                    << out;
            }
            // Every read failed the run; of the lock calls, the requests.
            if (std::string(fault.op) == "read") {
                EXPECT_EQ(failed, calls);
            } else {
                EXPECT_GE(failed, calls / 2);
            }
        }
    }
}

}  // namespace
