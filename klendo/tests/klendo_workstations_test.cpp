// Workstations at work while KLENDO reorganises on terminal 11, as real
// processes: two change clients through the store directly, two through
// "recordtool apply", before, during and after the run. Every change a
// workstation was told succeeded must be in the client pair afterwards
// (the pass copies what was there when it took the locks; a change that
// waited lands in the new pair after the rotation), beside exactly the
// clients a run without workstations keeps; the pair must pass
// "recordtool check" and no process may hang. A probe shows that while the
// pass holds the pair an operation waits for it and then completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "klendo/sample/sample_office.h"
#include "klendo/tests/client_fixture.h"
#include "klendo/tests/office_run.h"
#include "suite/host/clock.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"
#include "suite/store/tests/recordtool_run.h"
#include "suite/store/tools/json_line.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using recordtoolrun::ReadRecordLines;
using recordtoolrun::RecordLine;
using recordtoolrun::Records;

// Far beyond what any process here takes even under the sanitizers: one
// that has not ended by then hangs.
constexpr auto kHangLimit = std::chrono::seconds(120);
// Changes each workstation makes before KLENDO starts, and after it has
// ended.
constexpr int kChangesBefore = 15;
constexpr int kChangesAfter = 10;
// A workstation's rest between two changes (microseconds), as a person's
// typing rests: without it the workstations would fill the pair's blocks
// while a slow run goes on.
constexpr useconds_t kPace = 300;

// A client a reorganisation keeps exactly as it is: an address and a
// contact line.
std::string ClientText(const std::string& name, int version) {
    return fixture::Record{
        "", fixture::Lines(fixture::Address(name),
                           fixture::L("Contact, version " + std::to_string(version), "C1"))}
        .Text();
}

// Keys spread over the directory, so that changes fall before and after
// the place the pass has reached.
std::string WorkstationKey(int station, int n) {
    static const char* const kPrefixes[] = {"AB", "GR", "MO", "SM", "WH", "ZZ", "CA", "PE"};
    char key[40];
    std::snprintf(key, sizeof key, "%sWS%02d-%05d\tA\t001", kPrefixes[n % 8], station, n);
    return key;
}

void UseTerminal(const char* number) {
    Config.StationCode[0] = 'N';
    std::memcpy(Config.StationCode + 1, number, 3);
    Config.DataPath[0] = '\0';
}

void SelectClients() {
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, "CLIENT");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
}

Records Dump(const std::string& dir, int* status) {
    return recordtoolrun::Dump(dir + "/CLIENT", status);
}

// What a workstation did, kept in a file outside the office.
struct Tally {
    Records records;      // its clients as it was last told they stand
    int done = 0;         // changes it was told succeeded
    int unopened = 0;     // attempts that found no pair under the names (none made)
    int during = 0;       // changes told succeeded while KLENDO ran
    std::string failure;  // what went wrong, if anything
};

void WriteTally(const std::string& path, const Tally& t) {
    std::ofstream out(path, std::ios::binary);
    out << t.done << " " << t.unopened << " " << t.during << "\n";
    std::string failure = t.failure;
    for (char& c : failure)
        if (c == '\n') c = ' ';
    out << failure << "\n";
    for (const auto& [key, text] : t.records) out << RecordLine(key, text) << "\n";
}

bool ReadTally(const std::string& path, Tally* t) {
    std::ifstream in(path, std::ios::binary);
    if (!(in >> t->done >> t->unopened >> t->during)) return false;
    in.ignore(1);
    std::getline(in, t->failure);
    return ReadRecordLines(in, &t->records);
}

// The shared directions: the office, where tallies go, the stop mark.
struct Floor {
    std::string office;
    std::string outside;
    std::string StopMark() const { return outside + "/stop"; }
    std::string RunMark() const { return outside + "/running"; }
    bool Stopped() const { return access(StopMark().c_str(), F_OK) == 0; }
    bool Running() const { return !Stopped() && access(RunMark().c_str(), F_OK) == 0; }
    std::string TallyOf(int station) const { return outside + "/tally-" + std::to_string(station); }
};

// Tells the parent, once, that a workstation has made its first changes.
void Report(int fd) {
    const char ready = 'r';
    if (write(fd, &ready, 1) != 1) _exit(3);
    close(fd);
}

// A workstation changing clients through the store itself: adds new
// clients and replaces its own, until some changes after the stop mark.
void StoreWorkstation(const Floor& floor, int station, int readyFd) {
    if (chdir(floor.office.c_str()) != 0) _exit(126);
    const std::string number = std::to_string(station);
    UseTerminal(number.c_str());
    SelectClients();
    Tally t;
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus != kStoreOk) t.failure = "cannot open the client set";
    int added = 0, version = 0, after = -1;
    while (t.failure.empty() && after < kChangesAfter) {
        if (t.done == kChangesBefore && readyFd >= 0) {
            Report(readyFd);
            readyFd = -1;
        }
        if (after < 0 && floor.Stopped()) after = 0;
        const bool add = t.records.empty() || t.done % 3 != 2;
        std::string key;
        if (add) {
            key = WorkstationKey(station, added);
        } else {
            auto it = t.records.begin();
            std::advance(it, t.done % static_cast<int>(t.records.size()));
            key = it->first;
        }
        const std::string text = ClientText(key.substr(0, key.find('\t')), ++version);
        std::strcpy(SelectedSet.CurrentKey, key.c_str());
        if (add)
            AddRecord(text.c_str());
        else
            ReplaceRecord(text.c_str());
        const uint16_t status = SelectedSet.StoreStatus;
        usleep(kPace);
        if (status == kStoreOk) {
            t.records[key] = text;
            ++t.done;
            if (floor.Running()) ++t.during;
            if (add) ++added;
            if (after >= 0) ++after;
        } else if (status == kStoreAccessFailed) {
            ++t.unopened;  // the names were between two renames of the rotation
        } else {
            t.failure =
                std::string(add ? "add " : "replace ") + key + ": status " + std::to_string(status);
        }
    }
    CloseRecordSet();
    WriteTally(floor.TallyOf(station), t);
    _exit(t.failure.empty() ? 0 : 1);
}

// A workstation changing clients with "recordtool apply": batches of adds
// and replaces of its own clients, each batch one run of the tool.
void ToolWorkstation(const Floor& floor, int station, int readyFd) {
    Tally t;
    int nextKey = 0, version = 0, after = -1;
    const std::string ops = floor.outside + "/ops-" + std::to_string(station) + ".jsonl";
    const std::string result = floor.outside + "/result-" + std::to_string(station);
    while (t.failure.empty() && after < kChangesAfter) {
        if (t.done >= kChangesBefore && readyFd >= 0) {
            Report(readyFd);
            readyFd = -1;
        }
        if (after < 0 && floor.Stopped()) after = 0;
        // Four adds and two replaces of clients it already has.
        std::vector<std::pair<std::string, std::string>> batch;
        std::string lines;
        for (int i = 0; i < 6; ++i) {
            const bool add = i < 4 || t.records.empty();
            std::string key = add ? WorkstationKey(station, nextKey++) : std::string();
            if (!add) {
                auto it = t.records.begin();
                std::advance(it, (t.done + i) % static_cast<int>(t.records.size()));
                key = it->first;
            }
            const std::string text = ClientText(key.substr(0, key.find('\t')), ++version);
            batch.emplace_back(key, text);
            std::string line =
                std::string("{\"op\": \"") + (add ? "add" : "replace") + "\", \"key\": ";
            AppendJsonString(&line, key);
            line += ", \"text\": ";
            AppendJsonString(&line, text);
            lines += line + "}\n";
        }
        std::ofstream(ops, std::ios::binary) << lines;
        int status = -1;
        std::string out;
        status = recordtoolrun::Run({"apply", floor.office + "/CLIENT", ops}, &out, result);
        const std::string err = testsupport::ReadBytes(result).value_or("");
        if (status == 1 && err.find("cannot open the pair") != std::string::npos) {
            ++t.unopened;  // the names were between two renames of the rotation
            continue;
        }
        // Each line the tool printed: the request's status.
        std::istringstream printed(out);
        std::string line;
        std::size_t n = 0;
        while (std::getline(printed, line) && n < batch.size()) {
            const auto& [key, text] = batch[n++];
            if (line.find("\"StoreStatus\": 0}") != std::string::npos) {
                t.records[key] = text;
                ++t.done;
                if (floor.Running()) ++t.during;
                if (after >= 0) ++after;
            } else if (line.find("\"StoreStatus\": 3}") != std::string::npos) {
                ++t.unopened;  // as above, found by the operation itself
            } else {
                t.failure = "recordtool said " + line;
            }
        }
        if (t.failure.empty() && status != 0 &&
            err.find("a file of the pair would not open") == std::string::npos)
            t.failure = "recordtool ended with status " + std::to_string(status) + ": " + err;
    }
    WriteTally(floor.TallyOf(station), t);
    _exit(t.failure.empty() ? 0 : 1);
}

// A clock whose pause (the store pauses only between lock requests that
// another holder refused) tells the parent once that the lock was refused.
class RefusalSignal : public host::ClockSource {
  public:
    explicit RefusalSignal(int fd) : fd_(fd), real_(host::Clock()) {}
    host::DateTime Now() override { return real_.Now(); }
    uint32_t Ticks() override { return real_.Ticks(); }
    long FreeMemory() override { return real_.FreeMemory(); }
    void Pause(int milliseconds) override {
        if (fd_ >= 0) {
            const char refused = 'w';
            if (write(fd_, &refused, 1) != 1) _exit(3);
            fd_ = -1;
        }
        usleep(static_cast<useconds_t>(milliseconds) * 1000);
    }

  private:
    int fd_;
    host::ClockSource& real_;
};

// The probe: on "go" adds one client; says 'w' when the lock was refused
// and then its status when the add has returned.
constexpr char kProbeKey[] = "PROBE\tW\t001";
void Probe(const Floor& floor, int goFd, int tellFd) {
    if (chdir(floor.office.c_str()) != 0) _exit(126);
    UseTerminal("29");
    SelectClients();
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus != kStoreOk) _exit(2);
    char go = 0;
    if (read(goFd, &go, 1) != 1) _exit(3);
    RefusalSignal clock(tellFd);
    host::SetClockSource(&clock);
    std::strcpy(SelectedSet.CurrentKey, kProbeKey);
    AddRecord(ClientText("PROBE", 1).c_str());
    const char status = static_cast<char>('0' + SelectedSet.StoreStatus);
    if (write(tellFd, &status, 1) != 1) _exit(3);
    CloseRecordSet();
    _exit(0);
}

bool RunsKlendo(pid_t pid) {
    std::error_code failed;
    const std::string exe =
        fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", failed).filename().string();
    return exe == "klendo";
}

// The klendo process of a run: the one started, or its child when faketime
// starts it; 0 when none is found before the deadline.
pid_t KlendoProcess(pid_t started, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (RunsKlendo(started)) return started;
        const std::string id = std::to_string(started);
        std::istringstream children(
            testsupport::ReadBytes("/proc/" + id + "/task/" + id + "/children").value_or(""));
        pid_t child = 0;
        while (children >> child)
            if (RunsKlendo(child)) return child;
        usleep(200);
    }
    return 0;
}

// True when process pid holds a lock through a descriptor of file.
bool HoldsLockOn(pid_t pid, const std::string& file) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code failed;
    for (const auto& e : fs::directory_iterator(fds, failed)) {
        std::error_code unreadable;
        if (fs::read_symlink(e.path(), unreadable) != file) continue;
        const std::string info = testsupport::ReadBytes("/proc/" + std::to_string(pid) +
                                                        "/fdinfo/" + e.path().filename().string())
                                     .value_or("");
        if (info.find("lock:") != std::string::npos) return true;
    }
    return false;
}

// Reads one byte from fd, waiting at most the hang limit; 0 when none came.
char ReadByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kHangLimit / std::chrono::milliseconds(1))) != 1) return 0;
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
}

bool ByteWaiting(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

int WaitFor(pid_t pid, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        int ws = 0;
        if (waitpid(pid, &ws, WNOHANG) == pid)
            return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// On any way out of a test: the stop mark, and every child still running
// killed.
struct Children {
    std::string stopMark;
    std::vector<pid_t> pids;
    ~Children() {
        std::ofstream(stopMark) << "stop\n";
        for (pid_t pid : pids) {
            if (waitpid(pid, nullptr, WNOHANG) != 0) continue;  // ended, or reaped
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::vector<fixture::Record> SampleClients(int clients) {
    SampleOptions options;
    options.clients = clients;
    options.seed = 11;
    std::vector<fixture::Record> records;
    for (const auto& r : MakeSampleClients(options, SampleDate{20, 12, 2026}))
        records.push_back({r.key, {r.text}});
    return records;
}

// The clients a reorganisation without workstations keeps.
Records ReorganisedAlone(const std::vector<fixture::Record>& clients) {
    e2e::Office office;
    office.WritePair("CLIENT", clients);
    const auto run = e2e::RunHeadless(office, "YNNN");
    EXPECT_EQ(run.status, 0) << run.screen;
    int status = -1;
    Records kept = Dump(office.Dir(), &status);
    EXPECT_EQ(status, 0);
    return kept;
}

void WorkDuringARun(int clients) {
    const auto original = SampleClients(clients);
    const Records alone = ReorganisedAlone(original);
    ASSERT_GT(alone.size(), static_cast<std::size_t>(clients) * 8 / 10);

    e2e::Office office;
    office.Configure("11", 4);
    office.WritePair("CLIENT", original);
    Floor floor{office.Dir(), office.Outside("")};
    const int stations[] = {21, 22, 31, 32};  // 2x: the store itself, 3x: recordtool

    int ready[2], go[2], tell[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(tell), 0);
    Children children{floor.StopMark(), {}};
    std::vector<pid_t> workers;
    for (int station : stations) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            if (station < 30)
                StoreWorkstation(floor, station, ready[1]);
            else
                ToolWorkstation(floor, station, ready[1]);
        }
        workers.push_back(pid);
        children.pids.push_back(pid);
    }
    close(ready[1]);
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) Probe(floor, go[0], tell[1]);
    children.pids.push_back(probe);
    close(go[0]);
    close(tell[1]);
    // Every workstation has made its first changes before KLENDO starts.
    for (std::size_t i = 0; i < workers.size(); ++i) ASSERT_EQ(ReadByte(ready[0]), 'r');

    const Clock::time_point deadline = Clock::now() + kHangLimit;
    std::ofstream(floor.RunMark()) << "running\n";
    bool held = false, waited = false, doneWhileHeld = false;
    char probeStatus = 0;
    const auto run = e2e::RunHeadless(office, "YNNN", {}, [&](pid_t started) {
        // Catch the pass holding the client pair: klendo stopped, its log
        // of the pass made (so the checks before the pass are over), and a
        // lock held through its descriptor of CLIENT.DB1.
        const pid_t klendo = KlendoProcess(started, deadline);
        const std::string index = office.Path("CLIENT.DB1");
        while (klendo != 0 && !held && Clock::now() < deadline && RunsKlendo(klendo)) {
            if (kill(klendo, SIGSTOP) != 0) break;
            held = office.Has("DELETED.TMP") && HoldsLockOn(klendo, index);
            if (!held) {
                kill(klendo, SIGCONT);
                usleep(500);
            }
        }
        if (held) {
            // The probe's add is refused the lock, cannot finish while the
            // pass holds the pair, and completes once it goes on.
            const char start = 'g';
            if (write(go[1], &start, 1) == 1) waited = ReadByte(tell[0]) == 'w';
            doneWhileHeld = ByteWaiting(tell[0]);
            kill(klendo, SIGCONT);
            probeStatus = ReadByte(tell[0]);
        }
    });
    std::ofstream(floor.StopMark()) << "stop\n";
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(held) << "the pass was never seen holding the client pair";
    EXPECT_TRUE(waited) << "the probe's add was not refused the lock";
    EXPECT_FALSE(doneWhileHeld) << "the probe's add finished while the pass held the pair";
    EXPECT_EQ(probeStatus, '0');
    if (!held) {
        const char start = 'g';
        EXPECT_EQ(write(go[1], &start, 1), 1);
    }
    close(go[1]);
    EXPECT_EQ(WaitFor(probe, deadline), 0);

    Records expected = alone;
    expected[kProbeKey] = ClientText("PROBE", 1);
    int done = 0, unopened = 0, during = 0;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        SCOPED_TRACE("workstation " + std::to_string(stations[i]));
        const int status = WaitFor(workers[i], deadline);
        EXPECT_NE(status, -1) << "hung and was killed";
        Tally t;
        ASSERT_TRUE(ReadTally(floor.TallyOf(stations[i]), &t));
        EXPECT_EQ(status, 0) << t.failure;
        EXPECT_GE(t.done, kChangesBefore + kChangesAfter);
        done += t.done;
        unopened += t.unopened;
        during += t.during;
        for (const auto& [key, text] : t.records) expected[key] = text;
    }
    std::printf(
        "%d clients: %d changes the workstations were told succeeded, %d of them while KLENDO "
        "ran; %d attempts found no pair under the names\n",
        clients, done, during, unopened);
    EXPECT_GT(during, 0) << "no workstation worked while KLENDO ran";
    ::testing::Test::RecordProperty("changes", done);
    ::testing::Test::RecordProperty("unopened", unopened);
    ::testing::Test::RecordProperty("during", during);

    int status = -1;
    std::string report;
    status = recordtoolrun::Run({"check", office.Dir() + "/CLIENT"}, &report);
    EXPECT_EQ(status, 0) << report;
    const Records stored = Dump(office.Dir(), &status);
    EXPECT_EQ(status, 0);
    std::size_t missing = 0, wrong = 0, extra = 0;
    for (const auto& [key, text] : expected) {
        const auto it = stored.find(key);
        if (it == stored.end()) {
            if (++missing <= 5) ADD_FAILURE() << "missing " << key;
        } else if (it->second != text) {
            if (++wrong <= 5) ADD_FAILURE() << "not its last text: " << key;
        }
    }
    for (const auto& [key, text] : stored)
        if (!expected.count(key) && ++extra <= 5) ADD_FAILURE() << "extra " << key;
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(extra, 0u);
}

TEST(KlendoWorkstations, NoChangeIsLostDuringARunOf600Clients) {
    WorkDuringARun(600);
}

TEST(KlendoWorkstations, NoChangeIsLostDuringARunOf6000Clients) {
    WorkDuringARun(6000);
}

}  // namespace
