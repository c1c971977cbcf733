// sampleoffice DIR [--clients N | --fill] [--seed S] [--terminal NN]
//
// Makes DIR a sample office for the reorganisation: CCONF.DAT (terminal
// "00" unless given, empty DataPath), UDETS.DAT, DB.LOK, a client pair of N
// clients (200 by default; with --fill as many as fit in close to the
// 65,534 data blocks the format allows) and stand-in OVARDO.EXE and
// LOFTEN.EXE, and CCODE.DAT of 400 company codes for TARBEN. A directory
// that holds anything but an earlier sample office is refused, so an
// office's real data is never overwritten; a suite.ini there is kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "klendo/sample/sample_office.h"
#include "suite/host/clock.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/runtime/program_options.h"
#include "suite/store/store.h"

void AbortHook() {}

namespace {

namespace fs = std::filesystem;
constexpr char kMarker[] = ".sample-office";

constexpr char kUsage[] =
    "usage: sampleoffice DIR [--clients N | --fill] [--seed S] [--terminal NN]\n"
    "  Makes DIR a sample office for KLENDO and TARBEN: CCONF.DAT, UDETS.DAT,\n"
    "  DB.LOK, a client pair of N clients (200 by default; --fill: a client pair\n"
    "  close to the format's limit of 65,534 data blocks, the largest office\n"
    "  there can be), a company codes file CCODE.DAT of 400 records for TARBEN,\n"
    "  and stand-in OVARDO.EXE and LOFTEN.EXE. A directory holding anything but\n"
    "  an earlier sample office (or a suite.ini, which is kept) is refused.\n"
    "  --help, --version: this text, the version.\n";
const char* const kKnown[] = {"--clients", "--fill", "--seed", "--terminal", nullptr};

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The office's own settings file, kept when the sample is made again.
constexpr char kSettingsFile[] = "suite.ini";

bool ReadNumber(const char* text, unsigned long long* value) {
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

// The directory exists afterwards and holds nothing but an earlier sample.
bool PrepareDirectory(const fs::path& dir) {
    std::error_code failed;
    if (fs::exists(dir, failed)) {
        if (!fs::is_directory(dir, failed)) return false;
        bool onlySettings = true;
        for (const auto& entry : fs::directory_iterator(dir, failed))
            onlySettings = onlySettings && entry.path().filename() == kSettingsFile;
        if (!onlySettings && !fs::exists(dir / kMarker, failed)) return false;
        for (const auto& entry : fs::directory_iterator(dir, failed))
            if (entry.path().filename() != kSettingsFile) fs::remove_all(entry.path(), failed);
    } else {
        fs::create_directories(dir, failed);
    }
    if (failed) return false;
    std::FILE* marker = std::fopen((dir / kMarker).c_str(), "w");
    if (marker == nullptr) return false;
    std::fputs("A sample office made by sampleoffice; it may be replaced.\n", marker);
    return std::fclose(marker) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int answered = StandardOptions(argc, argv, "sampleoffice", kUsage, kKnown);
    if (answered >= 0) return answered;
    // An option in the directory's place is a mistaken call, not a
    // directory to fill.
    if (argc < 2 || argv[1][0] == '-') return Usage();
    SampleOptions options;
    char terminal[3] = "00";
    bool fill = false, counted = false;
    for (int i = 2; i < argc; ++i) {
        unsigned long long value = 0;
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--fill") == 0 && !counted) {
            fill = true;
            continue;
        }
        if (std::strcmp(argv[i], "--clients") == 0 && !fill && hasValue &&
            ReadNumber(argv[i + 1], &value) && value >= 1 && value <= 60000) {
            options.clients = static_cast<int>(value);
            counted = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue &&
                   ReadNumber(argv[i + 1], &value)) {
            options.seed = value;
        } else if (std::strcmp(argv[i], "--terminal") == 0 && hasValue &&
                   std::strlen(argv[i + 1]) == 2) {
            std::memcpy(terminal, argv[i + 1], sizeof terminal);
        } else {
            return Usage();
        }
        ++i;
    }

    const fs::path dir = argv[1];
    if (!PrepareDirectory(dir)) {
        std::fprintf(stderr,
                     "sampleoffice: %s is not empty and not a sample office; nothing was "
                     "changed.\n",
                     argv[1]);
        return 1;
    }
    std::error_code failed;
    fs::current_path(dir, failed);
    if (failed) return 1;

    // The pair is written as the main computer, without locks.
    std::memcpy(Config.StationCode, " 00", 4);
    Config.DataPath[0] = '\0';
    const host::DateTime now = host::Now();
    const SampleDate today{now.day, now.month, now.year};
    const auto records =
        fill ? MakeFullSampleClients(options.seed, today) : MakeSampleClients(options, today);
    if (WriteOfficeFiles(terminal) != 0 || WriteCompanyCodes() != 0 ||
        WriteClientPair(records, "SAMPLE OFFICE CLIENT DATABASE") != 0) {
        std::fprintf(stderr, "sampleoffice: the files could not be written in %s.\n", argv[1]);
        return 1;
    }
    const auto dataBytes = fs::file_size("CLIENT.DB2", failed);
    std::printf(
        "Sample office in %s: %zu clients, CLIENT.DB1 %ju bytes, CLIENT.DB2 %ju bytes "
        "(%ju data blocks).\n",
        argv[1], records.size(), static_cast<uintmax_t>(fs::file_size("CLIENT.DB1", failed)),
        static_cast<uintmax_t>(dataBytes), static_cast<uintmax_t>(dataBytes / 128));
    return 0;
}
