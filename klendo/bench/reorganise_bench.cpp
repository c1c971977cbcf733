// The reorganisation's cost against a plain copy of the same client pair,
// and against SQLite doing the same job on the same records.
//
// For sample offices of 1,000, 4,000 and 10,000 clients (the last about
// 60,000 data blocks, 8 MB) and the full office of "sampleoffice --fill"
// (close to the format's 65,534 data blocks) it runs the real klendo
// program on the headless console (confirmed, both options N, no printout)
// and, in the same run, copies the pair with plain reads and writes and
// flushes the copy and its directory to disk. Each is timed five times and
// the best kept. It prints both times, their ratio, the cost per client and
// klendo's peak memory (ru_maxrss of the child).
//
// Beside them, timed the same way: SQLite reading the same clients from a
// SQLite file that stores them with their space runs coded (the same bytes
// as the pair's texts), judging each in the program with the pass's own
// line-table code, inserting the survivors into a fresh file in one
// transaction and committing with a full sync (see sqlite_baseline.h);
// what any held run of the same clients must spend, in parts: klendo's
// whole run on an office without clients (the start, timed once), the hold
// floor (see hold_floor.h) and the texts floor (see texts_floor.h), added
// up as the least such a run can take; and the per-operation protocol
// floor: the system calls alone that the pass's
// store operations would make if each opened, read and closed the pair
// (see suite/store/bench/protocol_floor.h), with no locks since klendo runs
// as terminal "00" here. The held pass makes none of those opens; the floor
// shows what the per-operation pass could never go below. The offices live
// in scratch directories under $KLENDO_BENCH_DIR (default /tmp).
// KLENDO_BENCH_SIZES chooses the offices ("1000,10000,full"; all four by
// default), KLENDO_BENCH_REPEATS the rounds (5; the floor is timed from the
// second on, so one round leaves it out), and KLENDO_BENCH_FLOOR=0 leaves
// the floor out: on a network file system each of its operations costs
// round trips to the server, so it alone would take minutes there.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "klendo/bench/hold_floor.h"
#include "klendo/bench/sqlite_baseline.h"
#include "klendo/bench/texts_floor.h"
#include "klendo/sample/sample_office.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/runtime/program_options.h"
#include "suite/runtime/title.h"
#include "suite/store/bench/protocol_floor.h"
#include "suite/store/store.h"

void AbortHook() {}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int repeats = 5;
bool timeFloor = true;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Read(const std::string& name) {
    std::string bytes;
    const int handle = host::OpenFile(name.c_str(), host::kFileRead, host::kFileRaw);
    if (handle < 0) return bytes;
    char chunk[65536];
    long n;
    while ((n = host::ReadFile(handle, chunk, sizeof chunk)) > 0) bytes.append(chunk, n);
    (void)host::CloseFile(handle);  // read only
    return bytes;
}

bool Write(const std::string& name, const std::string& bytes) {
    const int handle = host::CreateFile(name.c_str(), host::kFileRaw, true);
    if (handle < 0) return false;
    const bool ok =
        host::WriteFile(handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
    return host::CloseFile(handle) == 0 && ok;
}

// Copies a file with plain reads and writes and flushes the copy.
bool CopyAndFlush(const char* from, const char* to) {
    const int in = host::OpenFile(from, host::kFileRead, host::kFileRaw);
    const int out = host::CreateFile(to, host::kFileRaw, true);
    bool ok = in >= 0 && out >= 0;
    char chunk[65536];
    long n;
    while (ok && (n = host::ReadFile(in, chunk, sizeof chunk)) > 0)
        ok = host::WriteFile(out, chunk, static_cast<std::size_t>(n)) == n;
    ok = ok && host::FlushFile(out) == 0;
    if (in >= 0) (void)host::CloseFile(in);  // read only
    if (out >= 0) ok = host::CloseFile(out) == 0 && ok;
    return ok;
}

double TimeCopy() {
    const auto start = Clock::now();
    const bool ok = CopyAndFlush("CLIENT.DB1", "COPY.DB1") &&
                    CopyAndFlush("CLIENT.DB2", "COPY.DB2") && host::FlushDirectory("COPY.DB1") == 0;
    const double seconds = Seconds(start);
    // Scratch copies; the next copy is made over one that stays.
    (void)host::DeleteFile("COPY.DB1");
    (void)host::DeleteFile("COPY.DB2");
    return ok ? seconds : -1;
}

// klendo is started by a small launcher process forked before anything
// else, so that the peak memory of each run is klendo's own and not that of
// this program's records, which a child forked from here would count.
struct Launch {
    char dir[512];
    char program[512];
};
struct Outcome {
    double seconds;
    long peakKb;
    int status;
};
int toLauncher = -1;
int fromLauncher = -1;

void RunLauncher(int commands, int answers) {
    Launch launch;
    while (read(commands, &launch, sizeof launch) == static_cast<ssize_t>(sizeof launch)) {
        Outcome outcome{-1, 0, -1};
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(launch.dir) != 0) _exit(126);
            setenv("SUITE_CONSOLE", "headless", 1);
            setenv("SUITE_CONSOLE_KEYS", "YNNN", 1);
            setenv("SUITE_SOUND", "off", 1);
            execl(launch.program, "klendo", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child > 0 && wait4(child, &status, 0, &usage) == child) {
            outcome.seconds = Seconds(start);
            outcome.peakKb = usage.ru_maxrss;
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (write(answers, &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome)) break;
    }
    _exit(0);
}

bool StartLauncher() {
    int commands[2];
    int answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) return false;
    const pid_t launcher = fork();
    if (launcher < 0) return false;
    if (launcher == 0) {
        close(commands[1]);
        close(answers[0]);
        RunLauncher(commands[0], answers[1]);
    }
    close(commands[0]);
    close(answers[1]);
    toLauncher = commands[1];
    fromLauncher = answers[0];
    return true;
}

// Another build of klendo timed beside this one on the same offices
// (KLENDO_BENCH_BASELINE), or null.
const char* baselineProgram = nullptr;

// Runs klendo (program, this build's by default) in the current directory;
// its time, and its peak memory in KB.
double TimeKlendo(long* peakKb, const char* program = KLENDO_BIN) {
    Launch launch{};
    std::snprintf(launch.dir, sizeof launch.dir, "%s", fs::current_path().c_str());
    std::snprintf(launch.program, sizeof launch.program, "%s", program);
    Outcome outcome{};
    if (write(toLauncher, &launch, sizeof launch) != static_cast<ssize_t>(sizeof launch) ||
        read(fromLauncher, &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome))
        return -1;
    *peakKb = outcome.peakKb;
    const bool ok =
        outcome.status == 0 && !host::FileExists("CTEMP.DB1") && host::FileExists("DB.DAT");
    return ok ? outcome.seconds : -1;
}

// Live records of the client pair in the current directory, -1 when the
// walk failed; *molp tells whether the key the pass skips is among them.
long CountClients(bool* molp) {
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, "CLIENT");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
    SelectedSet.CurrentKey[0] = '\0';
    OpenRecordSet(0);
    SelectedSet.KeepOpen = 1;  // one held walk: a count is not a store benchmark
    long count = 0;
    *molp = false;
    for (;;) {
        NextRecord();
        if (SelectedSet.StoreStatus != kStoreOk) break;
        ++count;
        if (std::strcmp(SelectedSet.CurrentKey, "MOLP\tD\t001") == 0) *molp = true;
    }
    const bool ended = SelectedSet.StoreStatus == kStoreNotFound;
    CloseRecordSet();
    return ended ? count : -1;
}

struct Result {
    const char* name = "";
    int clients = 0;
    long blocks = 0;
    double megabytes = 0;
    long operations = 0;
    double copy = 1e9;
    double floor = 1e9;
    double reorganise = 1e9;
    double sqlite = 1e9;
    double hold = 1e9;
    double texts = 1e9;
    double baseline = 1e9;
    long peakKb = 0;
};

// The office as it was made, before a run: the client pair, and none of
// what a run leaves (the backup pair and its record, the log, DB.DAT).
bool ResetOffice(const std::string& index, const std::string& data) {
    for (const char* left : {"CLIENT.BK1", "CLIENT.BK2", "CLIENT.BKR", "DELETED.TXT", "DB.DAT"})
        (void)host::DeleteFile(left);  // most are absent; a failed delete shows in the run
    return Write("CLIENT.DB1", index) && Write("CLIENT.DB2", data);
}

// Makes dir an office of these clients on terminal 00, with a stand-in
// OVARDO.EXE that ends at once, and makes it the current directory.
bool MakeOffice(const fs::path& dir, const std::vector<SampleRecord>& records) {
    std::error_code failed;
    fs::create_directories(dir, failed);
    fs::current_path(dir, failed);
    if (failed) return false;
    std::memcpy(Config.StationCode, " 00", 4);
    Config.DataPath[0] = '\0';
    if (WriteOfficeFiles("00") != 0 || WriteClientPair(records, "BENCHMARK OFFICE") != 0 ||
        !Write("OVARDO.EXE", "#!/bin/sh\nexit 0\n"))
        return false;
    fs::permissions("OVARDO.EXE", fs::perms::owner_all, failed);
    return !failed;
}

// klendo's whole run on an office without clients: its start, the
// configuration and the office's checks, the journal, renames and flushes
// of a rotation, the hand-over: what every run costs whatever the size.
// That run holds and flushes its empty pair too, so the hold floor of the
// empty pair is timed beside it (*emptyHold): what a larger pair adds to
// the run's holding is the hold floor less that. The best of the rounds,
// or -1 when a run failed.
double TimeStartRun(const fs::path& dir, double* emptyHold) {
    double best = 1e9;
    *emptyHold = 1e9;
    for (int r = 0; r < repeats; ++r) {
        // A fresh office each round: the rotation leaves a new pair, a
        // backup pair and a log behind.
        std::error_code ignored;
        fs::current_path(dir.parent_path(), ignored);
        fs::remove_all(dir, ignored);
        if (!MakeOffice(dir, {})) return -1;
        const double hold = TimeHoldFloor("CLIENT.DB1", "CLIENT.DB2");
        long peak = 0;
        const double run = TimeKlendo(&peak);
        if (run < 0 || hold < 0) return -1;
        best = std::min(best, run);
        *emptyHold = std::min(*emptyHold, hold);
    }
    return best;
}

bool Measure(const fs::path& dir, const std::vector<SampleRecord>& records, Result* result) {
    if (!MakeOffice(dir, records)) return false;
    const std::string index = Read("CLIENT.DB1");
    const std::string data = Read("CLIENT.DB2");
    result->clients = static_cast<int>(records.size());
    if (!WriteSqliteClients("CLIENTS.SQLITE", records)) return false;
    result->blocks = static_cast<long>(data.size() / 128);
    result->megabytes = static_cast<double>(index.size() + data.size()) / (1024.0 * 1024.0);

    bool molp = false;
    const long input = CountClients(&molp);
    for (int r = 0; r < repeats; ++r) {
        if (!ResetOffice(index, data)) return false;
        const double copy = TimeCopy();
        const double hold = TimeHoldFloor("CLIENT.DB1", "CLIENT.DB2");
        double floor = -1;
        if (result->operations > 0 && timeFloor)
            floor = benchfloor::ProtocolFloorSeconds("CLIENT.DB1", "CLIENT.DB2", result->operations,
                                                     false);
        long peak = 0;
        const double reorganise = TimeKlendo(&peak);
        if (baselineProgram != nullptr && reorganise >= 0) {
            // The other build on the same office, right after this one.
            const std::string keptIndex = Read("CLIENT.DB1"), keptData = Read("CLIENT.DB2");
            long ignored = 0;
            if (!ResetOffice(index, data)) return false;
            const double baseline = TimeKlendo(&ignored, baselineProgram);
            if (baseline < 0 || Read("CLIENT.DB1") != keptIndex ||
                Read("CLIENT.DB2") != keptData) {
                std::fprintf(stderr, "klendo_bench: %s did not make the same pair\n",
                             baselineProgram);
                return false;
            }
            result->baseline = std::min(result->baseline, baseline);
        }
        long sqliteKept = 0;
        const double sqlite = TimeSqliteReorganisation("CLIENTS.SQLITE", "NEW.SQLITE", &sqliteKept);
        long textsKept = 0;
        const double texts = TimeTextsFloor(records, &textsKept);
        if (copy < 0 || hold < 0 || reorganise < 0 || sqlite < 0 || texts < 0) return false;
        if (r == 0) {
            // The adds are the records of the new pair; the floor is timed
            // from the second round on, once the count is known.
            bool kept = false;
            const long output = CountClients(&kept);
            if (input < 0 || output < 0) return false;
            result->operations = (input + 1) + (input - (molp ? 1 : 0)) + output;
            // Both did the same job: SQLite kept the clients klendo kept.
            if (sqliteKept != output || textsKept != output) {
                std::fprintf(stderr,
                             "klendo_bench: SQLite kept %ld clients, the texts floor %ld, "
                             "klendo %ld\n",
                             sqliteKept, textsKept, output);
                return false;
            }
        } else if (floor < 0 && timeFloor) {
            return false;
        }
        result->copy = std::min(result->copy, copy);
        result->hold = std::min(result->hold, hold);
        result->texts = std::min(result->texts, texts);
        if (floor >= 0) result->floor = std::min(result->floor, floor);
        result->reorganise = std::min(result->reorganise, reorganise);
        result->sqlite = std::min(result->sqlite, sqlite);
        result->peakKb = std::max(result->peakKb, peak);
    }
    return true;
}

}  // namespace

namespace {

constexpr char kUsage[] =
    "usage: klendo_bench\n"
    "Reorganises sample offices of 1,000, 4,000 and 10,000 clients and the\n"
    "largest one (sampleoffice --fill) with the real klendo, and prints each\n"
    "run's time beside copying and flushing the pair, its peak memory, the\n"
    "cost per client and SQLite doing the same job. KLENDO_BENCH_DIR: where\n"
    "the offices are made (/tmp); KLENDO_BENCH_SIZES: the offices, e.g.\n"
    "1000,10000,full (all four); KLENDO_BENCH_REPEATS: rounds, the best kept\n"
    "(5); KLENDO_BENCH_FLOOR=0: without the protocol floor; KLENDO_BENCH_BASELINE:\n"
    "another build's klendo, run after this one's on the same office in every\n"
    "round, which must make the same pair (its time and the ratio are printed).\n"
    "--help, --version: this text, the version.\n";

}  // namespace

int main(int argc, char** argv) {
    const int answered = StandardOptions(argc, argv, "klendo_bench", kUsage, nullptr);
    if (answered >= 0) return answered;
    if (argc > 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!StartLauncher()) return 1;
    MakeDateText();  // the pass's dates: today, as klendo's own run has them
    const char* base = std::getenv("KLENDO_BENCH_DIR");
    const fs::path root =
        fs::path(base != nullptr ? base : "/tmp") / ("klendo-bench-" + std::to_string(getpid()));
    const SampleDate today{20, 12, 2026};
    std::vector<int> sizes{1000, 4000, 10000, 0};  // 0: the full office
    if (const char* chosen = std::getenv("KLENDO_BENCH_SIZES")) {
        sizes.clear();
        for (const char* at = chosen; *at != '\0';) {
            char* end = nullptr;
            const long n = std::strncmp(at, "full", 4) == 0 ? 0 : std::strtol(at, &end, 10);
            if (n == 0 && std::strncmp(at, "full", 4) != 0) break;
            sizes.push_back(static_cast<int>(n));
            at = n == 0 ? at + 4 : end;
            if (*at == ',') ++at;
        }
    }
    if (const char* r = std::getenv("KLENDO_BENCH_REPEATS")) repeats = std::max(1, std::atoi(r));
    if (const char* f = std::getenv("KLENDO_BENCH_FLOOR")) timeFloor = std::strcmp(f, "0") != 0;
    if (const char* b = std::getenv("KLENDO_BENCH_BASELINE"); b != nullptr && *b != '\0')
        baselineProgram = b;
    // The floor is timed from the second round on (the first counts the
    // operations), so a single round leaves it out.
    if (repeats < 2) timeFloor = false;
    std::vector<Result> results;
    bool ok = !sizes.empty();
    double emptyHold = 0;
    const double start = TimeStartRun(root / "start", &emptyHold);
    if (start < 0) {
        std::fprintf(stderr, "klendo_bench: the run without clients failed\n");
        ok = false;
        sizes.clear();
    }
    for (int clients : sizes) {
        SampleOptions options;
        options.clients = clients;
        const auto records =
            clients > 0 ? MakeSampleClients(options, today) : MakeFullSampleClients(1, today);
        Result result;
        result.name = clients > 0 ? "" : "full";
        if (!Measure(root / std::to_string(clients), records, &result)) {
            std::fprintf(stderr, "klendo_bench: the run of %zu clients failed\n", records.size());
            ok = false;
            break;
        }
        results.push_back(result);
    }
    close(toLauncher);
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(root, ignored);

    std::printf("%-5s %7s %7s %6s %8s %13s %6s %10s %8s %10s %7s %8s %9s %7s %8s %6s\n", "",
                "clients", "blocks", "MB", "copy ms", "reorganise ms", "ratio", "us/client",
                "peak MB", "sqlite ms", "sqlite", "klendo/", "floor ms", "floor", "hold ms",
                "hold");
    std::printf("%-5s %7s %7s %6s %8s %13s %6s %10s %8s %10s %7s %8s %9s %7s %8s %6s\n", "", "", "",
                "", "", "", "", "", "", "", "/copy", "sqlite", "", "/copy", "", "/copy");
    for (const Result& r : results)
        std::printf(
            "%-5s %7d %7ld %6.2f %8.2f %13.2f %6.1f %10.1f %8.1f %10.2f %7.1f %8.2f %9.2f %7.1f "
            "%8.2f %6.1f\n",
            r.name, r.clients, r.blocks, r.megabytes, r.copy * 1000, r.reorganise * 1000,
            r.reorganise / r.copy, r.reorganise * 1e6 / r.clients,
            static_cast<double>(r.peakKb) / 1024.0, r.sqlite * 1000, r.sqlite / r.copy,
            r.reorganise / r.sqlite, timeFloor ? r.floor * 1000 : 0,
            timeFloor ? r.floor / r.copy : 0, r.hold * 1000, r.hold / r.copy);
    long operations = 0;  // of the 10,000-client office
    for (const Result& r : results)
        if (r.clients == 10000) operations = r.operations;
    std::printf(
        "ratio: the whole klendo run / copying and flushing the pair; us/client: the run's cost "
        "per client\n"
        "sqlite: the same records read, judged and the survivors inserted into a fresh SQLite "
        "file in one\n"
        "  transaction, committed with a full sync; klendo/sqlite below 1: klendo is faster\n"
        "floor: the open, read and close of both files that each store operation of a pass\n"
        "  per operation would make (%ld operations at 10,000 clients), which the held pass "
        "does not make%s\n"
        "hold: the floor of holding the pair as the held pass does, before any record is looked "
        "at: both\n"
        "  files read into fresh memory in a fresh process, a new pair written from fresh memory "
        "and flushed\n",
        operations, timeFloor ? "" : " (not timed in this run: 0)");
    if (baselineProgram != nullptr) {
        std::printf("\n%-5s %7s %13s %11s %9s\n", "", "clients", "reorganise ms", "baseline ms",
                    "/baseline");
        for (const Result& r : results)
            std::printf("%-5s %7d %13.2f %11.2f %9.2f\n", r.name, r.clients, r.reorganise * 1000,
                        r.baseline * 1000, r.reorganise / r.baseline);
        std::printf("baseline: %s on the same office, right after this build's run, best of the "
                    "rounds\n",
                    baselineProgram);
    }
    std::printf(
        "goal: ratio at most 3 at 10,000 clients and at the full pair, peak under 16 MB, the "
        "cost per client\n  flat across the sizes, klendo faster than SQLite\n");

    // What any held run of these clients must spend, measured in parts.
    std::printf("\n%-5s %7s %8s %8s %8s %8s %8s %6s %13s %10s %10s\n", "", "clients", "copy ms",
                "start ms", "hold ms", "texts ms", "least ms", "least", "reorganise ms",
                "beyond ms", "us/client");
    std::printf("%-5s %7s %8s %8s %8s %8s %8s %6s %13s %10s %10s\n", "", "", "", "", "", "", "",
                "/copy", "", "", "past start");
    for (const Result& r : results) {
        const double least = start + std::max(0.0, r.hold - emptyHold) + r.texts;
        std::printf("%-5s %7d %8.2f %8.2f %8.2f %8.2f %8.2f %6.1f %13.2f %10.2f %10.1f\n", r.name,
                    r.clients, r.copy * 1000, start * 1000, r.hold * 1000, r.texts * 1000,
                    least * 1000, least / r.copy, r.reorganise * 1000,
                    (r.reorganise - least) * 1000, (r.reorganise - start) * 1e6 / r.clients);
    }
    std::printf(
        "start: klendo's whole run on an office without clients (its start, the office's "
        "checks, the\n"
        "  journal, renames and flushes of a rotation, the hand-over), the same for every size\n"
        "texts: in memory, each client's stored text expanded as a read expands it, judged by "
        "the pass's\n"
        "  line-table code and the kept text coded again\n"
        "least: start + (hold - the hold floor of the empty pair, %.2f ms, which the start run "
        "holds\n"
        "  and flushes already) + texts: what a held run of this pass cannot go below; beyond: "
        "what the\n"
        "  rest of the run takes (the full checks before and after the pass, the adds' index and "
        "chain\n"
        "  work, the record walk, the log); us/client past start: what each client adds to the "
        "run,\n"
        "  the run less the start run, per client\n",
        emptyHold * 1000);
    return ok ? 0 : 1;
}
