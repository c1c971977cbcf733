// Eight workstations on one pair at once, as real processes, four of them
// through "recordtool apply": each station's keys follow the station
// before it in store order (its smallest key comes right after the other's
// largest), and every station keeps adding a new largest key while it
// replaces and deletes keys of its own. A replace or delete of a key that
// is there must never come back "not found", whatever the neighbours add
// meanwhile; afterwards the pair passes "recordtool check" and holds
// exactly what each station was told it holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "suite/runtime/config.h"
#include "suite/store/store.h"
#include "suite/store/tests/recordtool_run.h"
#include "suite/store/tools/json_line.h"
#include "tests/support/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;
using recordtoolrun::ReadRecordLines;
using recordtoolrun::Records;

constexpr int kStations = 8;
// Batches each recordtool station applies; the stations working through
// the store go on until every one of those has finished.
constexpr int kBatches = 40;
// Far beyond what the work takes even under the sanitizers.
constexpr auto kHangLimit = std::chrono::seconds(120);

// Station s's keys: "KW", the station's letter, a number. All of them lie in
// one chain, and station s's first key comes right after station s - 1's
// keys, the last of which is the one it added most recently.
std::string KeyOf(int station, int n) {
    char key[16];
    std::snprintf(key, sizeof key, "KW%c%05d", 'A' + station, n);
    return key;
}

std::string TextOf(const std::string& key, int version) {
    std::string text = key + " version " + std::to_string(version);
    text.append(static_cast<std::size_t>(version % 40), ' ');
    return text + "end";
}

std::string JsonRecord(const char* op, const std::string& key, const std::string* text) {
    std::string line = "{";
    if (op != nullptr) line += std::string("\"op\": \"") + op + "\", ";
    line += "\"key\": ";
    AppendJsonString(&line, key);
    if (text != nullptr) {
        line += ", \"text\": ";
        AppendJsonString(&line, *text);
    }
    return line + "}";
}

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

// One station's records and what went wrong, written at its end.
struct Outcome {
    Records records;
    int requests = 0;
    std::string failure;
};

void WriteOutcome(const std::string& path, const Outcome& o) {
    std::ofstream out(path, std::ios::binary);
    std::string failure = o.failure;
    for (char& c : failure)
        if (c == '\n') c = ' ';
    out << o.requests << "\n" << failure << "\n";
    for (const auto& [key, text] : o.records) out << JsonRecord(nullptr, key, &text) << "\n";
}

bool ReadOutcome(const std::string& path, Outcome* o) {
    std::ifstream in(path, std::ios::binary);
    if (!(in >> o->requests)) return false;
    in.ignore(1);
    std::getline(in, o->failure);
    return ReadRecordLines(in, &o->records);
}

// What a station asks next: add its next largest key, replace its
// smallest, replace or delete one of its others.
struct Plan {
    int station;
    int nextKey = 0;
    int version = 0;

    struct Request {
        const char* op;
        std::string key;
        std::string text;
    };
    std::vector<Request> Next(const Records& mine, unsigned turn) {
        std::vector<Request> r;
        const std::string added = KeyOf(station, nextKey++);
        r.push_back({"add", added, TextOf(added, ++version)});
        if (mine.empty()) return r;
        const std::string smallest = mine.begin()->first;
        r.push_back({"replace", smallest, TextOf(smallest, ++version)});
        if (mine.size() > 2) {
            auto other = mine.begin();
            std::advance(other, 1 + turn % (mine.size() - 1));
            if (turn % 4 == 3)
                r.push_back({"delete", other->first, ""});
            else
                r.push_back({"replace", other->first, TextOf(other->first, ++version)});
        }
        return r;
    }
};

void Apply(const Plan::Request& request, Records* mine) {
    if (std::strcmp(request.op, "delete") == 0)
        mine->erase(request.key);
    else
        (*mine)[request.key] = request.text;
}

// A station working through the store itself, until the stop mark.
Outcome StoreStation(int station, const std::string& stopMark) {
    char number[12];
    std::snprintf(number, sizeof number, "%d", 21 + station);
    UseTerminal(number);
    SelectShared();
    Outcome o;
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus != kStoreOk) o.failure = "cannot open the pair";
    Plan plan{station};
    for (unsigned turn = 0; o.failure.empty() && access(stopMark.c_str(), F_OK) != 0; ++turn) {
        for (const auto& request : plan.Next(o.records, turn)) {
            std::strcpy(SelectedSet.CurrentKey, request.key.c_str());
            uint16_t status;
            if (std::strcmp(request.op, "add") == 0) {
                AddRecord(request.text.c_str());
                status = SelectedSet.StoreStatus;
            } else if (std::strcmp(request.op, "replace") == 0) {
                ReplaceRecord(request.text.c_str());
                status = SelectedSet.StoreStatus;
            } else {
                status = DeleteRecord();
            }
            ++o.requests;
            if (status != kStoreOk) {
                o.failure = std::string(request.op) + " " + request.key + ": status " +
                            std::to_string(status);
                break;
            }
            Apply(request, &o.records);
        }
        usleep(200);  // a rest between a person's changes
    }
    CloseRecordSet();
    return o;
}

// A station applying its requests in batches with recordtool.
Outcome ToolStation(int station, const std::string& dir) {
    Outcome o;
    Plan plan{station};
    const std::string ops = dir + "/ops-" + std::to_string(station) + ".jsonl";
    const std::string err = dir + "/err-" + std::to_string(station);
    for (unsigned turn = 0; o.failure.empty() && turn < kBatches; turn += 2) {
        // Two turns a batch, the second planned on the first's outcome.
        std::vector<Plan::Request> batch;
        Records planned = o.records;
        for (unsigned t = turn; t < turn + 2; ++t)
            for (const auto& request : plan.Next(planned, t)) {
                batch.push_back(request);
                Apply(request, &planned);
            }
        std::string lines;
        for (const auto& request : batch)
            lines += JsonRecord(request.op, request.key,
                                std::strcmp(request.op, "delete") == 0 ? nullptr : &request.text) +
                     "\n";
        std::ofstream(ops, std::ios::binary) << lines;
        int status = -1;
        std::string out;
        status = recordtoolrun::Run({"apply", dir + "/SHARED", ops}, &out, err);
        std::istringstream printed(out);
        std::string line;
        std::size_t n = 0;
        while (std::getline(printed, line) && n < batch.size()) {
            ++o.requests;
            if (line.find("\"StoreStatus\": 0}") == std::string::npos) {
                o.failure = "recordtool said " + line;
                break;
            }
            Apply(batch[n++], &o.records);
        }
        if (o.failure.empty() && (status != 0 || n != batch.size()))
            o.failure = "recordtool ended with status " + std::to_string(status) + ": " +
                        testsupport::ReadBytes(err).value_or("");
    }
    return o;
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

TEST(RecordToolWorkstations, NeighboursAddingNeverMakeAKeyThatIsThereNotFound) {
    testsupport::ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    testsupport::CurrentDir cwd(scratch.path());
    ASSERT_TRUE(testsupport::WriteBytes(scratch / "DB.LOK", ""));
    UseTerminal("11");
    SelectShared();
    ASSERT_EQ(CreateRecordFiles(), 0);
    const std::string stopMark = scratch / "stop";

    // Stations 0, 2, 4, 6 through the store, 1, 3, 5, 7 with recordtool: each
    // tool station's smallest key follows a store station's largest.
    std::vector<pid_t> stations;
    for (int station = 0; station < kStations; ++station) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const Outcome o = station % 2 == 0 ? StoreStation(station, stopMark)
                                               : ToolStation(station, scratch.path());
            WriteOutcome(scratch / ("outcome-" + std::to_string(station)), o);
            _exit(o.failure.empty() ? 0 : 1);
        }
        stations.push_back(pid);
    }
    const Clock::time_point deadline = Clock::now() + kHangLimit;
    std::vector<int> status(kStations, -1);
    for (int station = 1; station < kStations; station += 2)
        status[station] = WaitFor(stations[station], deadline);
    std::ofstream(stopMark) << "stop\n";
    for (int station = 0; station < kStations; station += 2)
        status[station] = WaitFor(stations[station], deadline);

    Records expected;
    int requests = 0;
    for (int station = 0; station < kStations; ++station) {
        SCOPED_TRACE("station " + std::to_string(station));
        EXPECT_NE(status[station], -1) << "hung and was killed";
        Outcome o;
        ASSERT_TRUE(ReadOutcome(scratch / ("outcome-" + std::to_string(station)), &o));
        EXPECT_EQ(status[station], 0) << o.failure;
        EXPECT_GT(o.requests, 20);
        requests += o.requests;
        expected.insert(o.records.begin(), o.records.end());
    }
    ::testing::Test::RecordProperty("requests", requests);

    std::string report;
    int exitStatus = recordtoolrun::Run({"check", scratch.path() + "/SHARED"}, &report);
    EXPECT_EQ(exitStatus, 0) << report;
    const Records stored = recordtoolrun::Dump(scratch.path() + "/SHARED", &exitStatus);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(stored == expected)
        << stored.size() << " records stored, " << expected.size() << " expected";
}

}  // namespace
