// One maintenance session per office, with the real programs in a real
// terminal (tmux) on a sample office: while a KLENDO run waits at each of
// its stages, a second KLENDO, `klendo --restore-backup --yes` and TARBEN
// are each refused with a message naming the first run, change no file of
// the office, and the first run then ends exactly as a run alone does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "klendo/tests/office_run.h"
#include "tests/support/scratch.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;
using e2e::FileSet;
using e2e::Tmux;

// A sample office of dir: terminal 11 (the main computer, which takes the
// store's locks), on the fixed date; stand-ins that note their start in
// a file beside the office.
void MakeOffice(const std::string& dir) {
    std::vector<std::string> command = e2e::FixedDatePrefix();
    command.insert(command.end(),
                   {SUITE_BIN "/sampleoffice", dir, "--clients", "60", "--terminal", "11"});
    ASSERT_EQ(
        testsupport::RunProgram(command, nullptr, {"ASAN_OPTIONS=verify_asan_link_order=0"}, true),
        0);
    for (const char* name : {"OVARDO.EXE", "LOFTEN.EXE"}) {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(testsupport::WriteBytes(
            path, std::string("#!/bin/sh\necho ") + name + " >> \"$PWD.started\"\n"));
        fs::permissions(path, fs::perms::owner_all);
    }
}

// Every file of the office, its session lock file with them.
FileSet Files(const std::string& dir) {
    FileSet files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().filename().string()] = *testsupport::ReadBytes(e.path().string());
    return files;
}

// A second KLENDO in a terminal of its own: a tmux server whose pane keeps
// its history, so that a line the program writes once its screen is closed
// can be read back whole.
class SecondKlendo {
  public:
    explicit SecondKlendo(const std::string& configDir)
        : conf_(configDir + "/second.conf"), server_("klendo-second", conf_) {
        EXPECT_TRUE(
            testsupport::WriteBytes(conf_, "set -g status off\nset -g remain-on-exit on\n"));
    }
    bool Start(const std::string& dir) {
        std::vector<std::string> program = {"env", "SUITE_SOUND=off",
                                            "ASAN_OPTIONS=verify_asan_link_order=0"};
        for (const auto& w : e2e::KlendoCommand()) program.push_back(w);
        return server_.NewSession(program, dir);
    }
    bool WaitFor(const std::string& text) {
        return server_.WaitUntil(
            [&](const std::string& pane) { return pane.find(text) != std::string::npos; }, 8000);
    }
    void Keys(const std::string& key) { server_.SendKeys({key}); }
    int WaitForEnd() { return server_.WaitForEnd(); }
    // The pane's lines from its history on, wrapped lines joined.
    std::string Lines() const {
        return server_.Output({"capture-pane", "-p", "-J", "-S", "-", "-t", "t"});
    }

  private:
    std::string conf_;
    testsupport::TmuxServer server_;
};

class MaintenanceSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        MakeOffice(office_);
        if (HasFatalFailure()) return;
        // A reorganisation before, so that there is a backup pair a
        // restore would put back.
        Reorganise(office_);
        fs::copy(office_, reference_, fs::copy_options::recursive);
        std::remove((office_ + ".started").c_str());
    }

    // A whole run alone: y at the confirmation, n to each question.
    void Reorganise(const std::string& dir) {
        Tmux tmux(root_.path());
        ASSERT_TRUE(tmux.Start(dir));
        for (const char* shows : {"Confirm  Y/N", "Whilst the re-organisation",
                                  "Where previous quotation", "Printout record of DELETED"}) {
            ASSERT_TRUE(tmux.WaitFor(shows)) << shows;
            tmux.Keys(shows[0] == 'C' ? "y" : "n");
        }
        ASSERT_EQ(tmux.WaitForEnd(), 0);
    }

    // The runs beside the first one, each refused with message and without
    // a change to any file of the office.
    void ExpectIntrudersRefused(const std::string& message) {
        const FileSet before = Files(office_);
        {
            SCOPED_TRACE("a second KLENDO");
            SecondKlendo second(root_.path());
            ASSERT_TRUE(second.Start(office_));
            // In the failure box, then, once its screen has closed, on
            // standard error.
            ASSERT_TRUE(second.WaitFor(message.substr(0, 28)));  // the box's first words
            EXPECT_TRUE(second.WaitFor("Press any key to continue."));
            second.Keys("x");
            EXPECT_EQ(second.WaitForEnd(), 1);
            const std::string lines = "\n" + second.Lines();
            EXPECT_NE(lines.find("\nklendo: " + message + "\n"), std::string::npos) << lines;
            EXPECT_TRUE(Files(office_) == before);
        }
        struct Run {
            const char* what;
            std::vector<std::string> words;
            std::string said;
        } runs[] = {
            {"klendo --restore-backup --yes",
             {SUITE_BIN "/klendo", "--restore-backup", "--yes"},
             "klendo: "},
            {"tarben", {SUITE_BIN "/tarben"}, "tarben: "},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.what);
            std::vector<std::string> command = {"env", "-C", office_};
            command.insert(command.end(), run.words.begin(), run.words.end());
            const std::string errors = root_ / "errors.txt";
            std::string out;
            EXPECT_EQ(testsupport::RunProgram(command, &out, {}, false, errors), 1);
            EXPECT_EQ(out, "");
            EXPECT_EQ(testsupport::ReadBytes(errors).value_or(""), run.said + message + "\n");
            EXPECT_TRUE(Files(office_) == before);
        }
        EXPECT_FALSE(testsupport::Exists(office_ + ".started")) << "a refused run handed over";
    }

    // What the first run's session lock says, checked to name it; the
    // refusal message that names it.
    std::string RefusalNamingTheFirstRun() {
        const std::string line = testsupport::ReadBytes(office_ + "/MAINT.LOK").value_or("");
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        const std::string start = "KLENDO on terminal 11, process ";
        const std::string end = " on host " + std::string(host) + ", since 20/12/2026 10:0";
        const std::size_t pidEnd = line.find(' ', start.size());
        const std::string pid =
            line.compare(0, start.size(), start) == 0 && pidEnd != std::string::npos
                ? line.substr(start.size(), pidEnd - start.size())
                : "";
        EXPECT_FALSE(pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            << line;
        EXPECT_EQ(line.compare(start.size() + pid.size(), end.size(), end), 0) << line;
        // "10:0" and one more digit of the minute, then the line end.
        EXPECT_EQ(line.size(), start.size() + pid.size() + end.size() + 2) << line;
        EXPECT_EQ(line.back(), '\n');
        std::error_code ignored;
        EXPECT_EQ(fs::read_symlink("/proc/" + pid + "/exe", ignored).filename(), "klendo") << pid;
        return "Another maintenance session is using this office: " +
               line.substr(0, line.size() - 1) + ". Wait until it has ended, then run this again.";
    }

    testsupport::ScratchDir root_;
    std::string office_ = root_ / "office";
    std::string reference_ = root_ / "reference";
};

TEST_F(MaintenanceSession, EveryOtherSessionIsRefusedAtEachStageOfAReorganisation) {
    // Each stage: what the first run shows while it waits there, and the key
    // that moves it on. At the pass the run waits for the client pair's
    // byte-0 lock, which the test holds from the second question's answer
    // until it lets the pass go.
    struct Stage {
        const char* name;
        const char* shows;
        const char* key;  // nullptr: let the pass go
    } stages[] = {
        {"the confirmation", "Confirm  Y/N", "y"},
        {"the first option question", "Whilst the re-organisation", "n"},
        {"the second option question", "Where previous quotation", "n"},
        {"the pass", "You did not select to delete Address Only records", nullptr},
        {"the printout question", "Printout record of DELETED Clients - Y/N", "n"},
    };
    Tmux first(root_.path());
    ASSERT_TRUE(first.Start(office_));
    int hold = -1;
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        const Stage& stage = stages[i];
        SCOPED_TRACE(stage.name);
        ASSERT_TRUE(first.WaitFor(stage.shows));
        ExpectIntrudersRefused(RefusalNamingTheFirstRun());
        if (stage.key == nullptr) {
            EXPECT_FALSE(first.WaitFor("Printout record", 300)) << "the pass was not held";
            ASSERT_EQ(close(hold), 0);
            continue;
        }
        if (i + 1 < std::size(stages) && stages[i + 1].key == nullptr) {
            hold = open((office_ + "/CLIENT.DB1").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(hold, 0);
            struct flock byte0 = {};
            byte0.l_type = F_WRLCK;
            byte0.l_whence = SEEK_SET;
            byte0.l_len = 1;
            ASSERT_EQ(fcntl(hold, F_OFD_SETLK, &byte0), 0);
        }
        first.Keys(stage.key);
    }
    EXPECT_EQ(first.WaitForEnd(), 0);
    EXPECT_EQ(testsupport::ReadBytes(office_ + ".started").value_or(""), "OVARDO.EXE\n");

    // The office ends as the same run alone leaves it.
    Reorganise(reference_);
    FileSet got = Files(office_), expected = Files(reference_);
    ASSERT_EQ(got.count("MAINT.LOK"), 1u);
    got.erase("MAINT.LOK");
    expected.erase("MAINT.LOK");
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [name, bytes] : expected)
        EXPECT_TRUE(got[name] == bytes) << name << " differs from the run alone";
}

// The data directory's session is taken too: a run in another working
// directory whose CCONF.DAT names the same data directory is refused, and
// TARBEN in the data directory itself as well; a DataPath that names the
// working directory under another name is one session, not two.
TEST_F(MaintenanceSession, TheDataDirectoryIsHeldTooAndIsOneSessionUnderAnotherName) {
    // The office names itself as its data directory, through drive F:.
    std::string conf = testsupport::ReadBytes(office_ + "/CCONF.DAT").value_or("");
    std::size_t line4 = 0;
    for (int i = 0; i < 3; ++i) line4 = conf.find('\n', line4) + 1;
    ASSERT_EQ(conf.compare(line4, 3, ",\r\n"), 0);
    conf.replace(line4, 1, "F:\\,");
    const std::string settings = "drive.f = " + office_ + "\n";
    ASSERT_TRUE(testsupport::WriteBytes(office_ + "/CCONF.DAT", conf));
    ASSERT_TRUE(testsupport::WriteBytes(office_ + "/suite.ini", settings));
    Reorganise(office_);
    EXPECT_EQ(testsupport::ReadBytes(office_ + ".started").value_or(""), "OVARDO.EXE\n");
    std::remove((office_ + ".started").c_str());

    // A workstation's own directory with the same configuration.
    const std::string station = root_ / "station";
    fs::create_directory(station);
    for (const char* name : {"CCONF.DAT", "UDETS.DAT", "suite.ini", "OVARDO.EXE", "LOFTEN.EXE"})
        fs::copy(office_ + "/" + name, station + "/" + name);
    Tmux first(root_.path());
    ASSERT_TRUE(first.Start(station));
    ASSERT_TRUE(first.WaitFor("Confirm  Y/N"));
    EXPECT_EQ(testsupport::ReadBytes(station + "/MAINT.LOK"),
              testsupport::ReadBytes(office_ + "/MAINT.LOK"));
    ExpectIntrudersRefused(RefusalNamingTheFirstRun());
    first.Keys("y");
    for (const char* shows : {"Whilst the re-organisation", "Where previous quotation",
                              "Printout record of DELETED Clients - Y/N"}) {
        ASSERT_TRUE(first.WaitFor(shows)) << shows;
        first.Keys("n");
    }
    EXPECT_EQ(first.WaitForEnd(), 0);
    EXPECT_EQ(testsupport::ReadBytes(station + ".started").value_or(""), "OVARDO.EXE\n");
}

// A lock file that cannot be used is refused by each program with the file
// and the reason, and never written through: here a link to the client
// index, which the holder's line would otherwise overwrite.
TEST_F(MaintenanceSession, ALockFileThatIsALinkIsRefusedAndNeverFollowed) {
    ASSERT_TRUE(fs::remove(office_ + "/MAINT.LOK"));  // the earlier run's
    ASSERT_EQ(symlink("CLIENT.DB1", (office_ + "/MAINT.LOK").c_str()), 0);
    ExpectIntrudersRefused("The maintenance session lock " + office_ +
                           "/MAINT.LOK cannot be used: it is a symbolic link, which is never "
                           "followed. Nothing has been changed.");
    EXPECT_TRUE(fs::is_symlink(office_ + "/MAINT.LOK"));
    EXPECT_TRUE(Files(office_)["CLIENT.DB1"] == Files(reference_)["CLIENT.DB1"]);
}

}  // namespace
