// Record Store speed against a plain copy of the same files.
//
// Builds a pair of about 60,000 data blocks by adding client-like records in
// store order (as the reorganisation run does), walks it and reads every
// record back, and copies its two files with plain reads and writes. Each
// store operation opens, locks, reads what it needs and closes, as always.
// After the usual benchmark table it prints, for the workstation with
// locks ("99") and without ("00"):
//   build / copy  and  walk+read / copy
// measured in the same run, and beside each the ratio to the protocol
// floor: the system calls alone that the same number of operations make
// (see protocol_floor.h; one add per record for the build, a NextRecord
// per record and one at the end plus a ReadRecord per record for the walk),
// and to the checked floor: the same calls with those the store's checks
// add to every operation and, for the build, an add's three writes.
// Then the same build and walk+read by a held set (KeepOpen 1: files and
// locks kept, blocks kept in memory), against the copy, and what the check
// that the names still name the files opened costs per operation; and the
// coding and the expanding of the records' texts alone. The pair
// lives in a scratch directory under $STORE_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/runtime/program_options.h"
#include "suite/store/bench/expand_stored.h"
#include "suite/store/bench/protocol_floor.h"
#include "suite/store/store.h"
#include "suite/store/text_coding.h"

namespace {

constexpr long kTargetDataBlocks = 60000;
constexpr int kPayload = static_cast<int>(benchtexts::kDataPayload);

struct Record {
    std::string key;
    std::string text;
};

std::vector<Record> records;
long recordBlocks = 0;  // data blocks the records take
std::string scratch;

// Data blocks a text takes once space runs of five and more are coded.
long BlocksFor(const std::string& text) {
    long length = 1;  // the end mark
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != ' ') {
            ++length;
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == ' ') ++run;
        length += run > 4 ? 4 * static_cast<long>((run + 998) / 999) : static_cast<long>(run);
        i += run;
    }
    return (length + kPayload - 1) / kPayload;
}

// Client-like records: 126-character lines of a little text, spaces and a
// line code; keys "SURNAME\tFORENAME\tnumber", generated in store order
// (slot by slot, ascending within each slot).
void MakeRecords() {
    std::mt19937 random(1234);
    const char* codes[] = {"A1", "A2", "M1", "M2", "H1", "H2", "H3", "X1", "C1", "N1"};
    std::vector<std::string> keys;
    for (int slot = 0; slot < kDirectorySlots && recordBlocks < kTargetDataBlocks; ++slot) {
        std::string prefix{static_cast<char>('A' + slot / 26), static_cast<char>('A' + slot % 26)};
        std::vector<std::string> chain;
        for (int n = 0; n < 48; ++n) {
            char key[64];
            std::snprintf(key, sizeof key, "%sNAME%03d\tJOHN\t%05u", prefix.c_str(), n,
                          static_cast<unsigned>(random() % 100000));
            chain.push_back(key);
        }
        std::sort(chain.begin(), chain.end());
        for (const std::string& key : chain) {
            std::string text;
            int lines = 1 + static_cast<int>(random() % 22);
            for (int l = 0; l < lines; ++l) {
                std::string line = key.substr(0, 10) + " LINE " + std::to_string(l) + "  " +
                                   std::string(random() % 40, 'x');
                line.resize(kLineTextLength, ' ');
                text += line + codes[random() % 10];
            }
            recordBlocks += BlocksFor(text);
            records.push_back({key, text});
            if (recordBlocks >= kTargetDataBlocks) break;
        }
    }
}

void UseTerminal(bool locks) {
    std::strcpy(Config.StationCode, locks ? " 99" : " 00");
    Config.DataPath[0] = '\0';
}

void SelectPair(const char* name) {
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, name);
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
}

// Builds the pair NAME from the records; false when any add failed.
bool BuildPair(const char* name, bool held = false) {
    std::string base = name;
    std::remove((base + ".DB1").c_str());
    std::remove((base + ".DB2").c_str());
    SelectPair(name);
    if (CreateRecordFiles() != kStoreOk) return false;
    OpenRecordSet(0);
    StoreWriteFailed = 0;
    SelectedSet.KeepOpen = held ? 1 : 0;
    for (const Record& r : records) {
        std::memcpy(SelectedSet.CurrentKey, r.key.c_str(), r.key.size() + 1);
        AddRecord(r.text.c_str());
        if (SelectedSet.StoreStatus != kStoreOk) return false;
    }
    CloseRecordSet();
    return StoreWriteFailed == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    static char buffer[1 << 16];
    ssize_t n;
    while (ok && (n = ::read(in, buffer, sizeof buffer)) > 0) ok = ::write(out, buffer, n) == n;
    if (in >= 0) ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    return ok;
}

void BM_CopyPair(benchmark::State& state) {
    for (auto _ : state) {
        if (!CopyFile("WALK.DB1", "COPY.DB1") || !CopyFile("WALK.DB2", "COPY.DB2"))
            state.SkipWithError("copy failed");
    }
}

void BM_BuildPair(benchmark::State& state) {
    UseTerminal(state.range(0) != 0);
    for (auto _ : state) {
        if (!BuildPair("BUILD", state.range(1) != 0)) state.SkipWithError("an add failed");
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WalkAndRead(benchmark::State& state) {
    UseTerminal(state.range(0) != 0);
    SelectPair("WALK");
    OpenRecordSet(0);
    std::vector<char> buffer(kRecordBufferSize);
    for (auto _ : state) {
        std::size_t seen = 0;
        SelectedSet.KeepOpen = state.range(1) != 0 ? 1 : 0;
        SelectedSet.CurrentKey[0] = '\0';
        SelectedSet.CurrentBlock = 0;
        for (;;) {
            NextRecord();
            if (SelectedSet.StoreStatus != kStoreOk) break;
            ReadRecord(buffer.data(), buffer.size());
            ++seen;
        }
        ReleaseRecordSet();
        if (seen != records.size()) state.SkipWithError("the walk missed records");
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// Store operations the build and the walk+read make.
long BuildOperations() {
    return static_cast<long>(records.size());
}
long WalkOperations() {
    return 2 * static_cast<long>(records.size()) + 1;
}

// The protocol's system calls for as many operations as the build (walk 0)
// or the walk and read (walk 1) make, on the same files; checked, with the
// calls of the store's own checks on every open and after locking, and for
// the build an add's three writes.
void TimeFloor(benchmark::State& state, bool checked) {
    const bool locks = state.range(0) != 0;
    const bool walk = state.range(1) != 0;
    const long operations = walk ? WalkOperations() : BuildOperations();
    const benchfloor::FloorExtras extras{checked, checked && !walk};
    for (auto _ : state) {
        if (benchfloor::FloorSeconds("WALK.DB1", "WALK.DB2", operations, locks, extras) < 0)
            state.SkipWithError("a system call of the floor failed");
    }
}
void BM_ProtocolFloor(benchmark::State& state) {
    TimeFloor(state, false);
}
void BM_CheckedFloor(benchmark::State& state) {
    TimeFloor(state, true);
}

// The look-ups BeginAccess makes once it has the locks, to be sure the
// names still name the files it opened, for as many operations as the
// walk+read makes.
void BM_StaleCheck(benchmark::State& state) {
    const int index = host::OpenFile("WALK.DB1", host::kFileReadWrite, host::kFileRaw);
    const int data = host::OpenFile("WALK.DB2", host::kFileReadWrite, host::kFileRaw);
    for (auto _ : state) {
        unsigned long long differ = 0;
        for (long i = 0; i < WalkOperations(); ++i) {
            host::FileFacts held, named;
            for (int handle : {index, data}) {
                const bool looked = host::FileIdentity(handle, &held) == 0 &&
                                    host::ProbeFile(handle == index ? "WALK.DB1" : "WALK.DB2",
                                                    &named) == host::kFilePresent;
                differ += !looked || named.inode != held.inode || named.device != held.device;
            }
        }
        if (differ != 0) state.SkipWithError("the names changed");
    }
    // Only looked at, never written.
    (void)host::CloseFile(index);
    (void)host::CloseFile(data);
}

// The stored form of every record's text, coded once.
const std::vector<std::vector<uint8_t>>& StoredTexts() {
    static std::vector<std::vector<uint8_t>> stored;
    if (stored.empty()) {
        stored.resize(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            (void)EncodeRecordText(records[i].text.c_str(), &stored[i]);
    }
    return stored;
}

// The texts alone, without the store: every stored text expanded into one
// buffer (code 0), or expanded and then coded again from that buffer, one
// text after the other, as the reorganisation does (code 1).
void BM_Texts(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>>& stored = StoredTexts();
    const bool code = state.range(0) != 0;
    std::vector<char> buffer(kRecordBufferSize);
    std::vector<uint8_t> out(EncodedRoom(kRecordBufferSize));
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::vector<uint8_t>& text : stored) {
            const long length = benchtexts::ExpandStoredText(text.data(), text.size(),
                                                             buffer.data(), buffer.size());
            if (length < 0) {
                state.SkipWithError("a text did not expand");
                return;
            }
            if (code)
                bytes += EncodeRecordTextInto(buffer.data(), static_cast<std::size_t>(length),
                                              out.data());
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CopyPair)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Texts)
    ->ArgNames({"code"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_BuildPair)
    ->ArgNames({"locks", "held"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_WalkAndRead)
    ->ArgNames({"locks", "held"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StaleCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
// Both floors, with and without locks, for the build and the walk+read.
void FloorRuns(benchmark::internal::Benchmark* floor) {
    floor->ArgNames({"locks", "walk"})
        ->Args({1, 0})
        ->Args({1, 1})
        ->Args({0, 0})
        ->Args({0, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}
BENCHMARK(BM_ProtocolFloor)->Apply(FloorRuns);
BENCHMARK(BM_CheckedFloor)->Apply(FloorRuns);

// Keeps the seconds per iteration of each run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds of the run whose name begins with name (the library appends
    // "/iterations:3" and the like).
    double Seconds(const std::string& name) const {
        for (const auto& [run, s] : seconds) {
            if (run.compare(0, name.size(), name) == 0 &&
                (run.size() == name.size() || run[name.size()] == '/'))
                return s;
        }
        return 0;
    }
    std::map<std::string, double> seconds;
};

void RemoveScratch() {
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
}

// One result line: the time, records per second, the ratio to the copy
// beside its goal, the ratio to the protocol floor beside the floor's own
// ratio to the copy, and the ratio to the floor with the checks' calls.
void PrintResult(const char* who, const char* what, double seconds, double floor, double checked,
                 double copy, int goal) {
    if (seconds <= 0) return;
    std::printf(
        "%-24s %s  %9.1f ms  %9.0f records/s  %6.1f x copy (goal %2d)"
        "  %5.2f x floor (%.1f ms = %.1f x copy)  %5.2f x checked floor (%.1f ms)\n",
        who, what, seconds * 1e3, static_cast<double>(records.size()) / seconds, seconds / copy,
        goal, floor > 0 ? seconds / floor : 0, floor * 1e3, floor / copy,
        checked > 0 ? seconds / checked : 0, checked * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    // --help is Google Benchmark's own (its flags, status 0).
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        PrintVersion("store_bench");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    const char* base = std::getenv("STORE_BENCH_DIR");
    std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/store-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
        std::perror("store_bench: scratch directory");
        return 1;
    }
    scratch = tmpl;
    std::atexit(RemoveScratch);
    std::FILE* lock = std::fopen("DB.LOK", "w");
    if (lock != nullptr) std::fclose(lock);

    MakeRecords();
    UseTerminal(true);
    // Held: the same bytes as single operations, in a fraction of the time
    // where each operation is a round trip to a file server.
    if (!BuildPair("WALK", true)) {
        std::fprintf(stderr, "store_bench: building the pair failed\n");
        return 1;
    }
    long db1 = static_cast<long>(std::filesystem::file_size("WALK.DB1"));
    long db2 = static_cast<long>(std::filesystem::file_size("WALK.DB2"));
    std::printf("pair: %zu records, %ld data blocks (%ld bytes), %ld index bytes, in %s\n",
                records.size(), db2 / 128, db2, db1, scratch.c_str());

    RatioReporter reporter(isatty(1) ? benchmark::ConsoleReporter::OO_ColorTabular
                                     : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double copy = reporter.Seconds("BM_CopyPair");
    if (copy <= 0) return 0;
    std::printf("\nplain copy of both files: %.2f ms\n", copy * 1e3);
    for (const char* locks : {"1", "0"}) {
        double build = reporter.Seconds(std::string("BM_BuildPair/locks:") + locks + "/held:0");
        double walk = reporter.Seconds(std::string("BM_WalkAndRead/locks:") + locks + "/held:0");
        const std::string floor = std::string("BM_ProtocolFloor/locks:") + locks;
        double buildFloor = reporter.Seconds(floor + "/walk:0");
        double walkFloor = reporter.Seconds(floor + "/walk:1");
        const std::string checked = std::string("BM_CheckedFloor/locks:") + locks;
        double buildChecked = reporter.Seconds(checked + "/walk:0");
        double walkChecked = reporter.Seconds(checked + "/walk:1");
        const char* who = locks[0] == '1' ? "terminal 99 (locks)" : "terminal 00 (no locks)";
        PrintResult(who, "build    ", build, buildFloor, buildChecked, copy, 10);
        PrintResult(who, "walk+read", walk, walkFloor, walkChecked, copy, 5);
    }
    double heldBuild = reporter.Seconds("BM_BuildPair/locks:1/held:1");
    double heldWalk = reporter.Seconds("BM_WalkAndRead/locks:1/held:1");
    for (auto [what, seconds] : {std::pair{"build    ", heldBuild}, {"walk+read", heldWalk}}) {
        if (seconds > 0)
            std::printf("%-24s %s  %9.1f ms  %9.0f records/s  %6.1f x copy\n", "held set (locks)",
                        what, seconds * 1e3, static_cast<double>(records.size()) / seconds,
                        seconds / copy);
    }
    double check = reporter.Seconds("BM_StaleCheck");
    double walkFloor = reporter.Seconds("BM_ProtocolFloor/locks:1/walk:1");
    if (check > 0 && walkFloor > 0)
        std::printf(
            "name check after locking: %.2f us per operation, %.2f x the floor's operation "
            "(%.2f us)\n",
            check / static_cast<double>(WalkOperations()) * 1e6, check / walkFloor,
            walkFloor / static_cast<double>(WalkOperations()) * 1e6);
    std::printf(
        "floor: per operation, open both files, lock and unlock byte 0 of each (terminal "
        "99 only),\n       read one block of each, close both; %ld operations for the "
        "build, %ld for the walk+read;\n       the floor is what the protocol costs before any "
        "work, so a ratio to the copy\n       below the floor's own cannot be reached\n"
        "checked floor: the same with the calls the store's checks make in every operation\n"
        "       (each open refuses what is not a plain file: look, then clear the no-wait\n"
        "       flag; with locks, both names looked up again once locked) and, for the\n"
        "       build, the three writes the least add makes (its data block, its index\n"
        "       entry, the header block's next free blocks)\n",
        BuildOperations(), WalkOperations());
    return 0;
}
