// Workstations that lock the client pair exactly as the suite's other
// programs do (protocol_workstation: open both names, lock byte 0 of each,
// change, release, close, and never a second look at the names) at work
// while KLENDO reorganises a 6,000-client office on terminal 11 and while
// "klendo --restore-backup --yes" runs. After each run every change a
// workstation was told succeeded must be in the client pair with its last
// text, none may be only in the backup pair CLIENT.BK1 / CLIENT.BK2, and the
// pair must pass "recordtool check".
//
// Each office (PROTOCOL_RUNS of them, 3 by default; PROTOCOL_RUNS=20 for the
// long proof) goes through a reorganisation alone, which makes the backup
// pair, then the restore and three reorganisations with workstations. Four
// workstations work freely through each run. Five more make one change each
// (three adds, and two replaces of clients changed before) started while the
// program is held stopped with the pair locked, so that they wait holding
// handles of the pair's files: during a reorganisation's pass, and during
// the restore once it holds the pair's locks or has written its journal.
// The free workstations of a restore start at that moment too: a change
// made before the restore's check makes it refuse, rightly.
//
// PROTOCOL_SHARED_A and PROTOCOL_SHARED_B name one directory through two
// mounts of a shared volume (scripts/test-shared): KLENDO, the restore and
// the checks work on the offices through A, the workstations through B. By
// default both are one scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "klendo/tests/protocol_workstation.h"
#include "suite/store/tests/recordtool_run.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using recordtoolrun::Records;

constexpr int kClients = 6000;
constexpr int kFreeWorkstations = 4;
constexpr int kHeldAdds = 3;
constexpr int kHeldReplaces = 2;
constexpr int kReorganisations = 3;
// Far beyond what any process here takes even under the sanitizers or on a
// shared volume: one that has not ended by then hangs.
constexpr auto kHangLimit = std::chrono::seconds(180);
// How long the program stays held once the held workstations have asked
// for the locks: any of them that finishes meanwhile did not wait for it.
constexpr auto kHeldFor = std::chrono::milliseconds(100);

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// A process of the test: its standard output in a pipe, or in a file.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string heard;  // what it said and nobody has taken yet
    bool ended = false;
    int status = -1;  // once ended: exit status, 128 + signal when killed
};

Child Start(const std::vector<std::string>& argv, const std::string& dir,
            const std::vector<std::string>& env = {}, const std::string& outFile = "") {
    Child child;
    int fds[2] = {-1, -1};
    if (outFile.empty() && pipe2(fds, O_CLOEXEC) != 0) return child;
    child.pid = fork();
    if (child.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        if (outFile.empty()) {
            dup2(fds[1], STDOUT_FILENO);
        } else {
            const int file = open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (file < 0) _exit(126);
            dup2(file, STDOUT_FILENO);
            dup2(file, STDERR_FILENO);
        }
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (outFile.empty()) {
        close(fds[1]);
        child.out = fds[0];
    }
    return child;
}

bool Reap(Child& c, int flags) {
    if (c.ended) return true;
    int ws = 0;
    if (c.pid <= 0 || waitpid(c.pid, &ws, flags) != c.pid) return false;
    c.ended = true;
    c.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return true;
}

// Its exit status; a child still running at the deadline is killed (-1).
int Wait(Child& c, Clock::time_point deadline) {
    while (!Reap(c, WNOHANG)) {
        if (c.pid <= 0) return -1;
        if (Clock::now() >= deadline) {
            kill(c.pid, SIGKILL);
            Reap(c, 0);
            return -1;
        }
        usleep(2000);
    }
    if (c.out >= 0) close(c.out);
    c.out = -1;
    return c.status;
}

// The next line the child says, without its line end; "" when it ended
// or the deadline passed first.
std::string NextLine(Child& c, Clock::time_point deadline) {
    for (;;) {
        const auto end = c.heard.find('\n');
        if (end != std::string::npos) {
            std::string line = c.heard.substr(0, end);
            c.heard.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (c.out < 0 || left.count() <= 0) return "";
        pollfd p{c.out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) != 1) return "";
        char buffer[256];
        const ssize_t n = read(c.out, buffer, sizeof buffer);
        if (n <= 0) return "";
        c.heard.append(buffer, static_cast<std::size_t>(n));
    }
}

// Every child still running is killed on any way out of a step.
struct Reaper {
    std::vector<Child*> children;
    ~Reaper() {
        for (Child* c : children) {
            if (c->pid > 0 && !Reap(*c, WNOHANG)) {
                kill(c->pid, SIGCONT);
                kill(c->pid, SIGKILL);
                Reap(*c, 0);
            }
            if (c->out >= 0) close(c->out);
            c->out = -1;
        }
    }
};

// The state letter of a process ('T' stopped, 'Z' ended), 0 when gone.
char StateOf(pid_t pid) {
    const std::string stat =
        testsupport::ReadBytes("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Stops the child at the first moment caught() holds, and leaves it
// stopped; false when it ended (or the deadline passed) first.
bool HoldWhen(Child& c, const std::function<bool()>& caught, Clock::time_point deadline) {
    while (Clock::now() < deadline && !Reap(c, WNOHANG)) {
        if (kill(c.pid, SIGSTOP) != 0) return false;
        char state = 0;
        while ((state = StateOf(c.pid)) != 'T' && state != 't' && state != 'Z' && state != 0) {
        }
        if (state == 'Z' || state == 0) continue;
        if (caught()) return true;
        kill(c.pid, SIGCONT);
        usleep(200);
    }
    return false;
}

// True when some handle holds a lock on byte 0 of the file at path (on a
// shared volume the file server answers, for every mount).
bool ByteZeroLocked(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = protocolws::ByteZero(F_WRLCK);
    const bool locked = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return locked;
}

// The figures of one run of a program with workstations.
struct Figures {
    int status = -1;       // the program's exit status
    int check = -1;        // recordtool check's, afterwards
    int acknowledged = 0;  // changes the workstations were told succeeded
    int clients = 0;       // the clients those changed
    int inPair = 0;        // of those clients, the ones with their last text in the pair
    int lost = 0;          // the others
    int onlyInBackup = 0;  // of those, the ones with their last text in the backup pair
    int earlierGone = 0;   // clients of earlier runs no longer as they were left
    int held = 0;          // workstations started while the program was held
    int waited = 0;        // of them, the ones that waited for the program's locks
    int unopened = 0;      // attempts that found no file under a name
    int notFound = 0;      // replaces that found no client
    int failed = 0;        // attempts that failed otherwise
    void Add(const Figures& f) {
        acknowledged += f.acknowledged;
        clients += f.clients;
        inPair += f.inPair;
        lost += f.lost;
        onlyInBackup += f.onlyInBackup;
        earlierGone += f.earlierGone;
        held += f.held;
        waited += f.waited;
        unopened += f.unopened;
        notFound += f.notFound;
        failed += f.failed;
    }
};

std::string Describe(const Figures& f) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%d changes acknowledged (%d clients), %d in the client pair, %d lost (%d of "
                  "them only in CLIENT.BK1/BK2), %d earlier changes gone; %d workstations "
                  "started while the pair was held, %d waited for its locks; %d attempts found "
                  "no file, %d replaces no client, %d failed",
                  f.acknowledged, f.clients, f.inPair, f.lost, f.onlyInBackup, f.earlierGone,
                  f.held, f.waited, f.unopened, f.notFound, f.failed);
    return text;
}

// One office through its reorganisations and restore, with workstations.
class OfficeRun {
  public:
    OfficeRun(int number, const std::string& rootA, const std::string& rootB,
              const std::string& outside)
        : number_(number),
          a_(rootA + "/office-" + std::to_string(number)),
          b_(rootB + "/office-" + std::to_string(number)),
          out_(outside + "/office-" + std::to_string(number)) {}

    // The sample office, made on local disk and copied to where it works.
    bool Make() {
        std::error_code failed;
        fs::create_directories(out_, failed);
        const std::string made = out_ + "/made";
        std::string said;
        if (testsupport::RunProgram(
                {SUITE_BIN "/sampleoffice", made, "--clients", std::to_string(kClients), "--seed",
                 std::to_string(number_), "--terminal", "11"},
                &said) != 0)
            return false;
        fs::create_directories(a_, failed);
        fs::copy(made, a_, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 failed);
        return !failed;
    }

    // KLENDO alone: a backup pair for the restore to put back, and the
    // clients the restore's held replaces change.
    void ReorganiseAlone() {
        Child klendo = StartKlendo("alone");
        EXPECT_EQ(Wait(klendo, Clock::now() + kHangLimit), 0) << Said("alone");
        int status = -1;
        const Records clients = recordtoolrun::Dump(a_ + "/CLIENT", &status);
        ASSERT_EQ(status, 0);
        // Keys the reorganisation stores as they were before it (no
        // asterisk turned into a space), from the middle and the end.
        std::size_t n = 0;
        for (const auto& [key, text] : clients) {
            ++n;
            if (key.find_first_of("* ") != std::string::npos) continue;
            if ((n > clients.size() / 3 && replaceable_.empty()) ||
                (n > clients.size() * 2 / 3 && replaceable_.size() == 1))
                replaceable_.push_back(key);
        }
        ASSERT_EQ(replaceable_.size(), 2u);
    }

    Figures Reorganisation(int phase) { return Step(false, phase); }
    Figures Restore(int phase) { return Step(true, phase); }

  private:
    Child StartKlendo(const std::string& name) {
        return Start(
            {SUITE_BIN "/klendo"}, a_,
            {"SUITE_CONSOLE=headless", "SUITE_CONSOLE_KEYS=YNNN",
             "SUITE_CONSOLE_DUMP=" + out_ + "/screen-" + name + ".txt", "SUITE_CONSOLE_IDLE=3000",
             "SUITE_SOUND=off", "ASAN_OPTIONS=verify_asan_link_order=0"},
            out_ + "/said-" + name + ".txt");
    }
    Child StartRestore(const std::string& name) {
        return Start({SUITE_BIN "/klendo", "--restore-backup", "--yes"}, a_, {},
                     out_ + "/said-" + name + ".txt");
    }
    std::string Said(const std::string& name) const {
        return testsupport::ReadBytes(out_ + "/said-" + name + ".txt").value_or("") +
               testsupport::ReadBytes(out_ + "/screen-" + name + ".txt").value_or("");
    }

    Child StartFree(const std::string& tally, const std::string& tag, const std::string& stop) {
        return Start({PROTOCOL_WORKSTATION, "loop", b_, tally, tag, stop}, b_);
    }

    Figures Step(bool restore, int phase) {
        const std::string name = (restore ? "restore-" : "reorganisation-") + std::to_string(phase);
        SCOPED_TRACE("office " + std::to_string(number_) + ", " + name);
        Figures f;
        const auto deadline = Clock::now() + kHangLimit;
        const std::string stop = out_ + "/stop-" + std::to_string(phase);
        std::vector<std::string> tallies;
        std::vector<Child> free(kFreeWorkstations), held;
        held.reserve(kHeldAdds + kHeldReplaces);
        Child program;
        Reaper reaper;
        reaper.children.push_back(&program);
        auto startFree = [&] {
            for (int i = 0; i < kFreeWorkstations; ++i) {
                tallies.push_back(out_ + "/tally-" + std::to_string(phase) + "-free-" +
                                  std::to_string(i));
                const std::string tag = "P" + std::to_string(phase) + "W" + std::to_string(i);
                free[i] = StartFree(tallies.back(), tag, stop);
                reaper.children.push_back(&free[i]);
            }
        };
        if (!restore) {
            // Each has been told of some changes before KLENDO starts.
            startFree();
            for (auto& c : free) EXPECT_EQ(NextLine(c, deadline), "ready");
        }

        // The program, held stopped once it holds the pair: KLENDO in its
        // pass (its log DELETED.TMP begun), the restore once the pair is
        // locked or its journal written. A restore that ended before it
        // could be caught changed the pairs' places with nothing else
        // changing, and is made again.
        const std::string index = a_ + "/CLIENT.DB1";
        const auto holds = [&] {
            if (restore) return ByteZeroLocked(index) || testsupport::Exists(a_ + "/CLIENT.JNL");
            return testsupport::Exists(a_ + "/DELETED.TMP") && ByteZeroLocked(index);
        };
        bool caught = false;
        std::string run;
        for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
            run = name + "-" + std::to_string(attempt);
            program = restore ? StartRestore(run) : StartKlendo(run);
            caught = HoldWhen(program, holds, deadline);
            if (!caught && !restore) break;
            if (!caught) {
                EXPECT_EQ(Wait(program, deadline), 0) << Said(run);
            }
        }
        EXPECT_TRUE(caught) << name << " was never caught holding the client pair";
        if (caught) {
            for (int i = 0; i < kHeldAdds + kHeldReplaces; ++i) {
                const bool add = i < kHeldAdds || replaceable_.empty();
                const std::string key =
                    add ? HeldKey(phase, i) : replaceable_[(phase + i) % replaceable_.size()];
                tallies.push_back(out_ + "/tally-" + std::to_string(phase) + "-held-" +
                                  std::to_string(i));
                held.push_back(Start({PROTOCOL_WORKSTATION, "once", b_, tallies.back(),
                                      add ? "add" : "replace", key, std::to_string(100000 + phase)},
                                     b_));
                reaper.children.push_back(&held.back());
            }
            std::vector<bool> refused;
            for (auto& c : held) refused.push_back(NextLine(c, deadline) == "refused");
            if (restore) startFree();
            usleep(static_cast<useconds_t>(kHeldFor / std::chrono::microseconds(1)));
            // Refused, and not done while the program stayed held.
            for (std::size_t i = 0; i < held.size(); ++i) {
                pollfd p{held[i].out, POLLIN, 0};
                if (refused[i] && poll(&p, 1, 0) == 0) ++f.waited;
            }
            f.held = static_cast<int>(held.size());
            kill(program.pid, SIGCONT);
        }
        f.status = Wait(program, deadline);
        EXPECT_EQ(f.status, 0) << Said(run);
        std::ofstream(stop) << "stop\n";
        for (auto& c : free) {
            if (c.pid > 0) {
                EXPECT_EQ(Wait(c, deadline), 0) << "a free workstation";
            }
        }
        for (auto& c : held) EXPECT_EQ(Wait(c, deadline), 0) << "a held workstation";

        // What the workstations were told, in the order they were told it.
        Records told;
        for (const std::string& tally : tallies) {
            std::ifstream in(tally);
            std::string line;
            while (std::getline(in, line)) {
                protocolws::TallyLine t;
                if (!protocolws::ParseTallyLine(line, &t)) {
                    ADD_FAILURE() << tally << ": " << line;
                    continue;
                }
                if (t.outcome == "ack") {
                    ++f.acknowledged;
                    told[t.key] = protocolws::ClientText(t.key, t.version);
                } else if (t.outcome == "unopened") {
                    ++f.unopened;
                } else if (t.outcome == "notfound") {
                    ++f.notFound;
                } else {
                    ++f.failed;
                }
            }
        }
        f.clients = static_cast<int>(told.size());

        std::string report;
        f.check = recordtoolrun::Run({"check", a_ + "/CLIENT"}, &report);
        EXPECT_EQ(f.check, 0) << report;
        int status = -1;
        const Records pair = recordtoolrun::Dump(a_ + "/CLIENT", &status);
        EXPECT_EQ(status, 0);
        std::vector<std::string> lost;
        for (const auto& [key, text] : told) {
            const auto it = pair.find(key);
            if (it != pair.end() && it->second == text) {
                ++f.inPair;
            } else {
                lost.push_back(key);
                if (lost.size() <= 5)
                    ADD_FAILURE() << "acknowledged but "
                                  << (it == pair.end() ? "missing" : "not its last text") << ": "
                                  << key;
            }
        }
        f.lost = static_cast<int>(lost.size());
        if (!lost.empty()) {
            const Records backup = BackupPair();
            for (const std::string& key : lost) {
                const auto it = backup.find(key);
                if (it != backup.end() && it->second == told[key]) ++f.onlyInBackup;
            }
        }
        for (const auto& [key, text] : left_) {
            if (told.count(key) != 0) continue;  // changed again in this run
            const auto it = pair.find(key);
            if (it == pair.end() || it->second != text) ++f.earlierGone;
        }
        // Clients stand as this run left them for the runs after it, and
        // those in the pair may be replaced by them.
        for (const auto& [key, text] : told) {
            const auto it = pair.find(key);
            if (it != pair.end() && it->second == text) {
                left_[key] = text;
                if (std::find(replaceable_.begin(), replaceable_.end(), key) == replaceable_.end())
                    replaceable_.push_back(key);
            } else {
                left_.erase(key);
                std::erase(replaceable_, key);
            }
        }

        std::printf("office %d, %s: status %d, check %d; %s\n", number_, name.c_str(), f.status,
                    f.check, Describe(f).c_str());
        std::fflush(stdout);
        EXPECT_GT(f.acknowledged, 0);
        EXPECT_EQ(f.lost, 0);
        EXPECT_EQ(f.onlyInBackup, 0);
        EXPECT_EQ(f.earlierGone, 0);
        EXPECT_EQ(f.failed, 0);
        if (!restore) {
            EXPECT_EQ(f.waited, f.held)
                << "a workstation started while KLENDO held the pair did not wait for it";
        }
        return f;
    }

    // Keys spread over the directory like the free workstations'.
    std::string HeldKey(int phase, int i) const {
        static const char* const kPrefixes[] = {"BA", "JO", "TE"};
        return std::string(kPrefixes[i % 3]) + "H" + std::to_string(phase) + "N" +
               std::to_string(i) + "\tA\t001";
    }

    // The backup pair's clients, read from a copy under the client names.
    Records BackupPair() const {
        const std::string dir = out_ + "/backup";
        std::error_code failed;
        fs::remove_all(dir, failed);
        fs::create_directories(dir, failed);
        fs::copy_file(a_ + "/CLIENT.BK1", dir + "/CLIENT.DB1", failed);
        fs::copy_file(a_ + "/CLIENT.BK2", dir + "/CLIENT.DB2", failed);
        std::ofstream(dir + "/DB.LOK");
        int status = -1;
        Records clients = recordtoolrun::Dump(dir + "/CLIENT", &status);
        EXPECT_EQ(status, 0) << "the backup pair could not be read";
        return clients;
    }

    int number_;
    std::string a_, b_, out_;
    Records left_;                          // clients as the workstations left them
    std::vector<std::string> replaceable_;  // clients in the pair, for the held replaces
};

TEST(ProtocolWorkstations, EveryAcknowledgedChangeIsInTheClientPair) {
    testsupport::ScratchDir scratch, outside;
    ASSERT_TRUE(scratch.ok() && outside.ok());
    const char* sharedA = std::getenv("PROTOCOL_SHARED_A");
    const char* sharedB = std::getenv("PROTOCOL_SHARED_B");
    const bool shared = sharedA != nullptr && sharedB != nullptr;
    const std::string rootA = shared ? sharedA : scratch.path();
    const std::string rootB = shared ? sharedB : scratch.path();
    const int runs = EnvNumber("PROTOCOL_RUNS", 3);

    Figures total;
    int phases = 0;
    for (int run = 1; run <= runs; ++run) {
        OfficeRun office(run, rootA, rootB, outside.path());
        ASSERT_TRUE(office.Make());
        office.ReorganiseAlone();
        total.Add(office.Restore(1));
        ++phases;
        for (int phase = 2; phase <= kReorganisations + 1; ++phase) {
            total.Add(office.Reorganisation(phase));
            ++phases;
        }
        if (shared) {
            std::error_code ignored;
            fs::remove_all(rootA + "/office-" + std::to_string(run), ignored);
        }
    }
    std::printf("%d offices of %d clients, %d runs with workstations: %s\n", runs, kClients, phases,
                Describe(total).c_str());
    ::testing::Test::RecordProperty("acknowledged", total.acknowledged);
    ::testing::Test::RecordProperty("lost", total.lost);
    ::testing::Test::RecordProperty("only_in_backup", total.onlyInBackup);
}

}  // namespace
