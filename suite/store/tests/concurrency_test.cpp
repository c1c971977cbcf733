// Several workstations on one pair at once, as real processes.
//
// Eight processes, each with its own terminal number, add, replace, delete
// and walk records of one shared pair for a few seconds. Every text begins
// with its own key, so a reader notices a record that shows another's text.
// Afterwards the pair must pass "recordtool check" and hold exactly the
// records each process added and did not delete, with the last text it
// wrote. A workstation whose number begins with '0' takes no locks at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "suite/host/clock.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"
#include "suite/store/tests/recordtool_run.h"
#include "suite/store/tools/json_line.h"
#include "tests/support/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::CurrentDir;
using testsupport::ReadBytes;
using testsupport::ScratchDir;

constexpr int kWorkers = 8;
constexpr auto kWorkTime = std::chrono::seconds(3);
// Far beyond what the work takes even under the sanitizers: a process that
// has not ended by then hangs.
constexpr auto kHangLimit = std::chrono::seconds(90);

// Prefixes chosen so that the processes share chains: letters, a digit
// (walked among the B keys), lower case, a tab and a space (slot Z).
const char* const kPrefixes[] = {"AA", "AB", "BX", "1X", "m\t", "Z ", "ab"};

void UseTerminal(const char* number) {
    Config.StationCode[0] = ' ';
    std::strcpy(Config.StationCode + 1, number);
    Config.DataPath[0] = '\0';
}

void SelectShared() {
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, "SHARED");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
}

void SetKey(const std::string& key) {
    std::strcpy(SelectedSet.CurrentKey, key.c_str());
}

// Store order: directory slot, then the key's bytes.
bool Before(const std::string& a, const std::string& b) {
    int sa = SlotOfKey(a.c_str()), sb = SlotOfKey(b.c_str());
    return sa != sb ? sa < sb : std::strcmp(a.c_str(), b.c_str()) < 0;
}

// One workstation's share of the work; returns "" or what went wrong.
class Worker {
  public:
    Worker(int id, unsigned seed) : id_(id), random_(seed) {}

    std::string Run(Clock::time_point until) {
        char number[12];
        std::snprintf(number, sizeof number, "%02d", 21 + id_);
        UseTerminal(number);
        SelectShared();
        OpenRecordSet(0);
        if (SelectedSet.StoreStatus != kStoreOk) return "cannot open the pair";
        std::string failure;
        while (failure.empty() && Clock::now() < until) {
            int pick = Pick(100);
            if (pick < 35 || mine_.empty()) {
                failure = Add();
            } else if (pick < 55) {
                failure = Replace();
            } else if (pick < 68) {
                failure = Delete();
            } else if (pick < 92) {
                failure = ShortWalk();
            } else {
                failure = FullWalk();
            }
            ++operations_;
        }
        CloseRecordSet();
        return failure;
    }

    const std::map<std::string, std::string>& Records() const { return mine_; }
    int Operations() const { return operations_; }

  private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // The key, a version, then words and space runs (some long enough to be
    // coded), over one to several data blocks.
    std::string Text(const std::string& key) {
        std::string text = key + "|" + std::to_string(++version_) + "|";
        int length = Pick(420);
        while (static_cast<int>(text.size()) < length) {
            text += "word";
            text.append(static_cast<std::size_t>(Pick(9)), ' ');
        }
        return text;
    }

    std::string OwnKey() {
        auto it = mine_.begin();
        std::advance(it, Pick(static_cast<int>(mine_.size())));
        return it->first;
    }

    std::string Add() {
        char key[32];
        std::snprintf(key, sizeof key, "%s-%02d-%05d", kPrefixes[Pick(7)], id_, ++added_);
        std::string text = Text(key);
        SetKey(key);
        AddRecord(text.c_str());
        if (SelectedSet.StoreStatus != kStoreOk)
            return std::string("add ") + key + ": status " +
                   std::to_string(SelectedSet.StoreStatus);
        mine_[key] = text;
        return "";
    }

    std::string Replace() {
        std::string key = OwnKey();
        std::string text = Text(key);
        SetKey(key);
        ReplaceRecord(text.c_str());
        if (SelectedSet.StoreStatus != kStoreOk)
            return "replace " + key + ": status " + std::to_string(SelectedSet.StoreStatus);
        mine_[key] = text;
        return "";
    }

    std::string Delete() {
        std::string key = OwnKey();
        SetKey(key);
        uint16_t marked = DeleteRecord();
        if (marked != kStoreOk) return "delete " + key + ": status " + std::to_string(marked);
        mine_.erase(key);
        return "";
    }

    // Reads the current record; its text must belong to its key, and one of
    // this process's own records must hold exactly what it last wrote.
    std::string ReadCurrent() {
        std::string key = SelectedSet.CurrentKey;
        ReadRecord(buffer_.data(), buffer_.size());
        if (SelectedSet.StoreStatus != kStoreOk)
            return "read " + key + ": status " + std::to_string(SelectedSet.StoreStatus);
        std::string text = buffer_.data();
        if (text.compare(0, key.size() + 1, key + "|") != 0)
            return "the record " + key + " holds the text \"" + text.substr(0, 40) + "\"";
        auto own = mine_.find(key);
        if (own != mine_.end() && own->second != text)
            return "the record " + key + " lost its last text";
        return "";
    }

    std::string ShortWalk() {
        if (Pick(2) == 0) {
            SelectedSet.CurrentKey[0] = '\0';
        } else {
            SetKey(OwnKey());
        }
        for (int steps = Pick(6); steps >= 0; --steps) {
            std::string before = SelectedSet.CurrentKey;
            NextRecord();
            if (SelectedSet.StoreStatus == kStoreNotFound) return "";
            if (SelectedSet.StoreStatus != kStoreOk)
                return "next after " + before + ": status " +
                       std::to_string(SelectedSet.StoreStatus);
            if (!before.empty() && !Before(before, SelectedSet.CurrentKey))
                return "next after " + before + " gave " + SelectedSet.CurrentKey;
            std::string failure = ReadCurrent();
            if (!failure.empty()) return failure;
        }
        return "";
    }

    // A walk of the whole store: in store order, every text its key's own.
    // (A walk may pass over a record: when another workstation deletes the
    // key the walk stands on, the next step passes over the entry after it,
    // as every walk of the store does. So the count of own records met is
    // not checked here; the final dump checks that none was lost.)
    std::string FullWalk() {
        SelectedSet.CurrentKey[0] = '\0';
        std::string last;
        for (;;) {
            NextRecord();
            if (SelectedSet.StoreStatus == kStoreNotFound) return "";
            if (SelectedSet.StoreStatus != kStoreOk)
                return "walk after " + last + ": status " + std::to_string(SelectedSet.StoreStatus);
            std::string key = SelectedSet.CurrentKey;
            if (!last.empty() && !Before(last, key)) return "walk went from " + last + " to " + key;
            last = key;
            std::string failure = ReadCurrent();
            if (!failure.empty()) return failure;
        }
    }

    int id_;
    std::mt19937 random_;
    std::map<std::string, std::string> mine_;
    std::vector<char> buffer_ = std::vector<char>(kRecordBufferSize);
    int added_ = 0;
    int version_ = 0;
    int operations_ = 0;
};

// Waits for every child until the deadline; kills them all on a hang.
// Returns the exit statuses (-1: killed as hung).
std::vector<int> WaitAll(const std::vector<pid_t>& children, Clock::time_point deadline) {
    std::vector<int> status(children.size(), -2);
    std::size_t left = children.size();
    while (left > 0 && Clock::now() < deadline) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            int ws;
            if (status[i] == -2 && waitpid(children[i], &ws, WNOHANG) == children[i]) {
                status[i] = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
                --left;
            }
        }
        usleep(20000);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (status[i] != -2) continue;
        kill(children[i], SIGKILL);
        waitpid(children[i], nullptr, 0);
        status[i] = -1;
    }
    return status;
}

void WriteJournal(const std::string& path, const std::map<std::string, std::string>& records,
                  int operations) {
    std::ofstream out(path, std::ios::binary);
    out << operations << "\n";
    for (const auto& [key, text] : records) {
        std::string line = "{\"key\": ";
        AppendJsonString(&line, key);
        line += ", \"text\": ";
        AppendJsonString(&line, text);
        out << line << "}\n";
    }
}

// Reads {"key": .., "text": ..} lines into a map (the dump and the journals).
class SharedPairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        ASSERT_TRUE(cwd_.ok());
        ASSERT_TRUE(testsupport::WriteBytes(scratch_ / "DB.LOK", ""));
        UseTerminal("11");
        SelectShared();
        ASSERT_EQ(CreateRecordFiles(), 0);
    }

    ScratchDir scratch_;
    CurrentDir cwd_{scratch_.path()};
};

TEST_F(SharedPairTest, EightWorkstationsKeepThePairSound) {
    unsigned baseSeed = static_cast<unsigned>(std::random_device{}());
    SCOPED_TRACE("seed " + std::to_string(baseSeed));
    Clock::time_point until = Clock::now() + kWorkTime;
    std::vector<pid_t> children;
    for (int id = 0; id < kWorkers; ++id) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Worker worker(id, baseSeed + static_cast<unsigned>(id));
            std::string failure = worker.Run(until);
            WriteJournal("worker-" + std::to_string(id) + ".json", worker.Records(),
                         worker.Operations());
            if (!failure.empty()) {
                std::ofstream("worker-" + std::to_string(id) + ".err") << failure;
            }
            _exit(failure.empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::vector<int> status = WaitAll(children, until + kHangLimit);

    std::map<std::string, std::string> expected;
    int totalOperations = 0;
    for (int id = 0; id < kWorkers; ++id) {
        SCOPED_TRACE("worker " + std::to_string(id));
        EXPECT_NE(status[id], -1) << "hung and was killed";
        auto err = ReadBytes(scratch_ / ("worker-" + std::to_string(id) + ".err"));
        EXPECT_EQ(status[id], 0) << (err ? *err : "");
        std::ifstream journal(scratch_ / ("worker-" + std::to_string(id) + ".json"));
        int operations = 0;
        journal >> operations;
        journal.ignore(1);
        EXPECT_GE(operations, 20) << "too little work to share the pair";
        totalOperations += operations;
        EXPECT_TRUE(recordtoolrun::ReadRecordLines(journal, &expected));
    }
    EXPECT_FALSE(expected.empty());
    RecordProperty("operations", totalOperations);
    RecordProperty("records", static_cast<int>(expected.size()));

    std::string report;
    int exitStatus = recordtoolrun::Run({"check", scratch_.path() + "/SHARED"}, &report);
    EXPECT_EQ(exitStatus, 0) << report;

    const std::map<std::string, std::string> stored =
        recordtoolrun::Dump(scratch_.path() + "/SHARED", &exitStatus);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(stored.size(), expected.size());
    for (const auto& [key, text] : expected) {
        auto it = stored.find(key);
        if (it == stored.end()) {
            ADD_FAILURE() << "missing " << key;
        } else {
            EXPECT_EQ(it->second, text) << key;
        }
    }
    for (const auto& [key, text] : stored) EXPECT_TRUE(expected.count(key)) << "extra " << key;
}

// A child that works the pair while this process holds the index file's
// lock byte; reports through its exit status whether every operation
// succeeded and whether it made lock calls.
// The real clock, which tells through a pipe when the first pause (the
// first lock retry) begins.
class TellingClock : public host::ClockSource {
  public:
    explicit TellingClock(int fd) : real_(host::Clock()), fd_(fd) {}
    host::DateTime Now() override { return real_.Now(); }
    uint32_t Ticks() override { return real_.Ticks(); }
    long FreeMemory() override { return real_.FreeMemory(); }
    void Pause(int milliseconds) override {
        if (fd_ >= 0) {
            char c = 'w';
            if (write(fd_, &c, 1) != 1) _exit(90);
            close(fd_);
            fd_ = -1;
        }
        real_.Pause(milliseconds);
    }

  private:
    host::ClockSource& real_;
    int fd_;
};

// told, when given, is written to when the worker first pauses to wait for
// a lock.
pid_t StartLockedOutWorker(const char* terminal, int told = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    static TellingClock clock(told);
    if (told >= 0) host::SetClockSource(&clock);
    StoreLockCalls = 0;  // the count is this process's own from here
    UseTerminal(terminal);
    SelectShared();
    OpenRecordSet(0);
    bool ok = SelectedSet.StoreStatus == kStoreOk;
    SetKey("ABC");
    AddRecord("text of ABC");
    ok = ok && SelectedSet.StoreStatus == kStoreOk;
    SetKey("ABC");
    ReplaceRecord("longer text of ABC      with a run");
    ok = ok && SelectedSet.StoreStatus == kStoreOk;
    SelectedSet.CurrentKey[0] = '\0';
    NextRecord();
    ok = ok && SelectedSet.StoreStatus == kStoreOk;
    std::vector<char> buffer(kRecordBufferSize);
    ReadRecord(buffer.data(), buffer.size());
    ok = ok && std::strcmp(buffer.data(), "longer text of ABC      with a run") == 0;
    SetKey("ABC");
    ok = ok && DeleteRecord() == kStoreOk;
    CloseRecordSet();
    _exit(!ok ? 1 : StoreLockCalls != 0 ? 2 : 0);
}

TEST_F(SharedPairTest, TerminalZeroZeroMakesNoLockCallAndNeedsNoLockFile) {
    // Another workstation holds the pair's lock byte, and there is no
    // DB.LOK: a workstation that locked would wait or fail.
    int holder = host::OpenFile("SHARED.DB1", host::kFileReadWrite, host::kFileRaw);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(host::LockRegion(holder, 0, 1), host::kLockGranted);
    ASSERT_EQ(std::remove("DB.LOK"), 0);

    pid_t single = StartLockedOutWorker("00");
    std::vector<int> status = WaitAll({single}, Clock::now() + std::chrono::seconds(30));
    EXPECT_EQ(status[0], 0) << "1: an operation failed, 2: lock calls made, -1: hung";

    // The same work as "11" waits for the lock, which shows that the held
    // byte really stops a locking workstation.
    ASSERT_TRUE(testsupport::WriteBytes(scratch_ / "DB.LOK", ""));
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    pid_t networked = StartLockedOutWorker("11", told[1]);
    close(told[1]);
    // The worker says when it first pauses for the held lock; an end of the
    // pipe without a word is a worker that never waited.
    char w = 0;
    EXPECT_EQ(read(told[0], &w, 1), 1) << "did not wait for the held lock";
    close(told[0]);
    int ws = 0;
    EXPECT_EQ(waitpid(networked, &ws, WNOHANG), 0) << "did not wait for the held lock";
    ASSERT_EQ(host::UnlockRegion(holder, 0, 1), host::kLockGranted);
    status = WaitAll({networked}, Clock::now() + std::chrono::seconds(30));
    EXPECT_EQ(status[0], 2) << "expected success with lock calls";
    EXPECT_EQ(host::CloseFile(holder), 0);
}

}  // namespace
