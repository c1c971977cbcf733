// klendo_screens OUTDIR
//
// Pictures of the reorganisation run on the headless console, as PNG files
// in OUTDIR: the confirmation box (klendo-confirmation.png), the progress
// box as the purge pass leaves it after its last record
// (klendo-progress.png) and the printout question
// (klendo-printout-question.png). The run works on a sample office of 200
// clients made in a scratch directory, on 20/12/26.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/run_steps.h"
#include "klendo/sample/sample_office.h"
#include "suite/host/clock.h"
#include "suite/host/headless_console.h"
#include "suite/host/terminal.h"
#include "suite/runtime/program_options.h"

void AbortHook() {}

namespace {

namespace fs = std::filesystem;

// The headless console that, each time the run waits for a key with none
// queued, takes the next step: a picture and a key.
class PictureConsole : public host::HeadlessConsole {
  public:
    struct Step {
        std::string picture;  // empty: none
        const char* keys;
    };
    PictureConsole(std::string dir, std::vector<Step> steps)
        : dir_(std::move(dir)), steps_(std::move(steps)) {}
    int PollByte() override {
        if (PendingBytes() == 0 && next_ < steps_.size()) {
            const Step& step = steps_[next_++];
            if (!step.picture.empty()) Save(step.picture);
            if (PushKeys(step.keys) != 0) {
                std::fprintf(stderr, "klendo_screens: a step's key script has an unknown key\n");
                failed_ = true;
            }
        }
        return HeadlessConsole::PollByte();
    }
    bool Save(const std::string& name) {
        const std::string path = dir_ + "/" + name;
        if (SavePng(path.c_str()) != 0) {
            std::fprintf(stderr, "klendo_screens: %s could not be written\n", path.c_str());
            failed_ = true;
            return false;
        }
        std::printf("%s\n", path.c_str());
        return true;
    }
    bool failed() const { return failed_; }

  private:
    std::string dir_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool failed_ = false;
};

}  // namespace

namespace {

constexpr char kUsage[] =
    "usage: klendo_screens OUTDIR\n"
    "Draws each of KLENDO's screens on the headless console, on a fixed date,\n"
    "and saves them as PNG pictures in OUTDIR (made when missing); the\n"
    "pictures in docs/screenshots/ come from it.\n"
    "--help, --version: this text, the version.\n";

}  // namespace

int main(int argc, char** argv) {
    const int answered = StandardOptions(argc, argv, "klendo_screens", kUsage, nullptr);
    if (answered >= 0) return answered;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code failed;
    const std::string out = fs::absolute(argv[1], failed).string();
    fs::create_directories(out, failed);
    const fs::path scratch =
        fs::temp_directory_path() / ("klendo-screens-" + std::to_string(getpid()));
    fs::create_directories(scratch, failed);
    fs::current_path(scratch, failed);
    if (failed) return 1;

    host::FakeClock clock;
    clock.now = host::DateTime{2026, 12, 20, 9, 30, 0, 0};
    host::SetClockSource(&clock);
    SampleOptions options;
    const auto records = MakeSampleClients(options, SampleDate{20, 12, 2026});
    int status = WriteOfficeFiles("00") == 0 &&
                         WriteClientPair(records, "SAMPLE OFFICE CLIENT DATABASE") == 0
                     ? 0
                     : 1;

    PictureConsole console(out, {{"klendo-confirmation.png", "Y"},
                                 {"", "Y"},
                                 {"", "Y"},
                                 {"klendo-printout-question.png", "N"}});
    host::SetConsole(&console);
    if (status == 0) {
        StartUp();
        DrawMainScreen();
        AskConfirmation();
        DrawProgressBox();
        AskOptions();
        ShowChoices();
        if (ReorganiseDatabase() != kRunOk) status = 1;
        console.Save("klendo-progress.png");
        WriteCounterFile();
        PrintDeletedLog();
    }
    host::SetConsole(nullptr);
    host::SetClockSource(nullptr);
    fs::current_path(out, failed);
    fs::remove_all(scratch, failed);
    return status == 0 && !console.failed() ? 0 : 1;
}
