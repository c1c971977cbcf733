// Printer selection over MULTPRN.DAT and the commands it runs, the printer
// error box, the screen print and the printer status line.
#include "suite/print/printer_select.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "suite/forms/forms.h"
#include "suite/host/clock.h"
#include "suite/host/headless_console.h"
#include "suite/host/ports.h"
#include "suite/print/print_job.h"
#include "suite/print/tests/print_fixture.h"
#include "suite/runtime/colours.h"
#include "suite/runtime/config.h"
#include "suite/runtime/printer_defs.h"
#include "suite/screen/screen.h"
#include "tests/support/fake_console.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Status bytes handed out in turn; the last one repeats.
class StatusScript : public host::PrinterStatusSource {
  public:
    // Installs itself for its lifetime, so one script at a time may be alive. The list must hold
    // at least one value, as Status reads the first without a check.
    explicit StatusScript(std::vector<uint8_t> values) : values_(std::move(values)) {
        host::SetPrinterStatusSource(this);
    }
    ~StatusScript() override { host::SetPrinterStatusSource(nullptr); }
    uint8_t Status(int) override {
        ++reads;
        // With {48, 144} the first read gives 48 and later ones 144, since next_ stops at the last
        // index.
        uint8_t v = values_[next_];
        if (next_ + 1 < values_.size()) ++next_;
        return v;
    }
    int reads = 0;

  private:
    std::vector<uint8_t> values_;
    std::size_t next_ = 0;
};

class PrinterSelectTest : public ::testing::Test {
  protected:
    PrinterSelectTest()
        : cwd_(dir_.path()),
          lpt1_("SUITE_LPT1", ("file:" + (dir_ / "lpt1.out")).c_str()),
          drive_("SUITE_DRIVE_CURRENT", nullptr),
          prnmgr_("SUITE_COMMAND_PRNMGR", nullptr),
          printer_("SUITE_COMMAND_PRINTER", nullptr) {
        // The members are built before this body runs, so the ports are reset with SUITE_LPT1
        // already set.
        host::ResetPorts();
        StartPrintingScreen();
        // A copy of the screen as it stood when the first key was taken (the
        // dialog or box on show).
        console_.whenKey = [this] {
            // Later keys leave the copy alone, so a test that wants a new one clears shown_ first.
            if (shown_.empty()) shown_ = console_.Screen();
        };
        // Stand-in printer commands that record their arguments, one a line.
        for (const char* name : {"PRNMGR", "PRINTER"}) {
            std::string path = dir_ / name;
            // PRNMGR SELECT 03 logs "PRNMGR", "[SELECT]" and "[03]"; the brackets tell one
            // argument with a blank in it from two. The log is appended to, so a test with several
            // runs deletes it in between.
            WriteBytes(path, std::string("#!/bin/sh\necho ") + name +
                                 " >> commands.log\nfor a in \"$@\"; do printf '[%s]\\n' "
                                 "\"$a\" >> commands.log; done\necho output to be dropped\n");
            chmod(path.c_str(), 0755);
        }
    }
    ~PrinterSelectTest() override { host::ResetPorts(); }

    // Row r (0-based) of the copy.
    std::string ShownRow(int r) const {
        // An empty copy gives an empty row: find returns npos, and adding 1 wraps to 0. A caller's
        // substr(19, 41) on that row then throws, so a test that got no box stops there.
        std::size_t start = 0;
        for (int i = 0; i < r; ++i) start = shown_.find('\n', start) + 1;
        return shown_.substr(start, shown_.find('\n', start) - start);
    }
    std::string Commands() { return ReadBytes(dir_ / "commands.log").value_or(""); }
    std::string Printed() {
        host::EndPortJobs();
        return ReadBytes(dir_ / "lpt1.out").value_or("");
    }
    // Chooses entry `index` (0-based) of the printer list.
    void Choose(int index) {
        // Index 2 becomes {Down}{Down}{Enter}, which relies on the list opening at its first
        // entry. The keys are queued beforehand because SelectPrinter reads them before it
        // returns. A failed ASSERT leaves just this helper, not the test.
        std::string keys;
        for (int i = 0; i < index; ++i) keys += "{Down}";
        ASSERT_EQ(console_.PushKeys(keys + "{Enter}"), 0);
        SelectPrinter();
    }

    // cwd_ and lpt1_ are built from dir_, so it has to stay declared before them; it is then also
    // destroyed after them.
    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_;
    testsupport::EnvVar lpt1_, drive_, prnmgr_, printer_;
    testsupport::FakeConsole console_;
    std::string shown_;
};

TEST_F(PrinterSelectTest, ListFromMultprn) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> entries;  // as shown, from row 9 (1-based), column 30
    };
    const std::string na = " Not Available      ";
    // An entry is the 20 characters after the two digits and the type letter, padded with blanks:
    // the 23-character line just fits and the 30-character one is cut. An empty line keeps its
    // place, so the third line stays the third entry.
    const Case cases[] = {
        {"two lines",
         "01M Matrix upstairs\r\n02L Laser in office\r\n",
         {" Matrix upstairs    ", " Laser in office    ", na, na, na, na, na}},
        {"23 and 30 characters",
         "01M 1234567890123456789\r\n02L 12345678901234567890123456\r\n",
         {" 1234567890123456789", " 1234567890123456789", na, na, na, na, na}},
        {"empty line",
         "01M One\r\n\r\n03L Three\r\n",
         {" One                ", "                    ", " Three              ", na, na, na, na}},
        {"leading Ctrl-Z",
         "\x1a"
         "01M One\r\n",
         {na, na, na, na, na, na, na}},
        {"text after the last CR is ignored",
         "01M One\r\n02L Two",
         {" One                ", na, na, na, na, na, na}},
        {"a lone LF ends the list", "01M One\n02L Two\r\n", {na, na, na, na, na, na, na}},
        {"at most seven",
         std::string("01M A\r\n02M B\r\n03M C\r\n04M D\r\n05M E\r\n06M F\r\n07M G\r\n08M H\r\n"),
         {" A                  ", " B                  ", " C                  ",
          " D                  ", " E                  ", " F                  ",
          " G                  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteBytes(dir_ / "MULTPRN.DAT", c.file));
        shown_.clear();
        Choose(0);
        ASSERT_FALSE(shown_.empty());
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(ShownRow(8 + k).substr(29, 20), c.entries[k]) << "entry " << k + 1;
        EXPECT_EQ(ShownRow(15).substr(28, 22).find("Not"), std::string::npos);
    }
}

// With 'P' in StationCode[0], PRNMGR gets the number and the name split at its blanks; with 'X',
// PRINTER gets just the number. Number and PrinterType come from the first three characters of the
// line: "03L" gives 03 and 'L'. Past the last line they are 00 and '0'; an empty line gives no
// number or name and a blank type.
TEST_F(PrinterSelectTest, CommandsRunWithPlainArguments) {
    struct Case {
        const char* what;
        char printerSwitch;
        int choose;
        char type;
        std::string commands;
    };
    const Case cases[] = {
        {"printer manager with the name", 'P', 2, 'L',
         "PRNMGR\n[SELECT]\n[03]\n[Laser]\n[in]\n[office]\n"},
        {"plain printer command", 'X', 2, 'L', "PRINTER\n[03]\n"},
        {"an entry without a line", 'P', 4, '0', "PRNMGR\n[SELECT]\n[00]\n[Not]\n[Available]\n"},
        {"the empty line", 'P', 1, ' ', "PRNMGR\n[SELECT]\n"},
        {"shell characters arrive as text", 'P', 3, 'M',
         "PRNMGR\n[SELECT]\n[04]\n['\"x;>pwned|$(>nul)]\n"},
    };
    ASSERT_TRUE(WriteBytes(dir_ / "MULTPRN.DAT",
                           "01M Matrix upstairs\r\n\r\n03L Laser in office\r\n"
                           "04M '\"x;>pwned|$(>nul)\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((dir_ / "commands.log").c_str());
        Config.StationCode[0] = c.printerSwitch;
        Config.PrinterChanged = 0;
        // 6 is none of the chosen indexes, so finding it afterwards shows that the caller's value
        // was put back. The Normal colour must come back too, while the text attribute is left at
        // Bright.
        ChoiceBoxIndex = 6;
        uint16_t normal = Config.ColourSet[Normal];
        Choose(c.choose);
        EXPECT_EQ(Config.PrinterType, c.type);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(Config.PrinterChanged, 1);
        EXPECT_EQ(ChoiceBoxIndex, 6);
        EXPECT_EQ(Config.ColourSet[Normal], normal);
        EXPECT_EQ(GetTextAttr(), Config.ColourSet[Bright]);
    }
    // Had a shell read the name, its redirections would have created these two files.
    EXPECT_FALSE(testsupport::Exists(dir_ / "pwned"));
    EXPECT_FALSE(testsupport::Exists(dir_ / "nul"));
}

TEST_F(PrinterSelectTest, CommandFromTheSettings) {
    std::string elsewhere = dir_ / "bin";
    mkdir(elsewhere.c_str(), 0755);
    // Once moved, the script is reached through the setting. It still logs PRINTER, because that
    // word was written into it when it was made.
    rename((dir_ / "PRINTER").c_str(), (elsewhere + "/lp-select").c_str());
    testsupport::EnvVar setting("SUITE_COMMAND_PRINTER", (elsewhere + "/lp-select").c_str());
    ASSERT_TRUE(WriteBytes(dir_ / "MULTPRN.DAT", "07L Laser\r\n"));
    Config.StationCode[0] = ' ';
    Choose(0);
    EXPECT_EQ(Commands(), "PRINTER\n[07]\n");
}

TEST_F(PrinterSelectTest, MissingMultprnChangesNothing) {
    Config.PrinterType = 'L';
    ASSERT_EQ(console_.PushKeys("{Enter}"), 0);
    SelectPrinter();
    EXPECT_EQ(console_.PendingBytes(), 1);  // no dialog read a key
    EXPECT_EQ(Config.PrinterType, 'L');
    EXPECT_EQ(Config.PrinterChanged, 0);
    EXPECT_EQ(Commands(), "");
}

TEST_F(PrinterSelectTest, ErrorBoxUntilReady) {
    // 24, 48, 145 and 208 are ready values with one more bit set: 16 + 8, 16 + 32, 144 + 1 and 144
    // + 64. A test for bit 16 alone would take them as ready.
    for (uint8_t bad : {24, 48, 1, 0, 8, 145, 208}) {
        SCOPED_TRACE(static_cast<int>(bad));
        StatusScript status({bad, 144});
        shown_.clear();
        console_.tones.clear();
        ASSERT_EQ(console_.PushKeys("{Enter}"), 0);
        EXPECT_EQ(CheckPrinter(0), 144);
        EXPECT_EQ(console_.PendingBytes(), 0);
        EXPECT_EQ(ShownRow(9).substr(19, 41), "    ERROR: PRINTER IS NOT RESPONDING     ");
        EXPECT_EQ(ShownRow(11).substr(19, 41), "   Please Check Printer is ON & ONLINE   ");
        EXPECT_EQ(ShownRow(12).substr(19, 41), "  Any Key To Try Again - Esc To Give Up  ");
        EXPECT_EQ(console_.tones.size(), 2u);
        EXPECT_FALSE(console_.Shows("NOT RESPONDING"));  // taken away again
    }
    for (uint8_t ready : {144, 16}) {
        SCOPED_TRACE(static_cast<int>(ready));
        StatusScript status({ready});
        // This key is meant to be left over; it is drained at the end so that the next round
        // counts from zero.
        ASSERT_EQ(console_.PushKeys("{Enter}"), 0);
        EXPECT_EQ(CheckPrinter(0), ready);
        EXPECT_EQ(console_.PendingBytes(), 1);  // no box waited for the key
        while (console_.PendingBytes() > 0) console_.PollByte();
    }
}

TEST_F(PrinterSelectTest, EscGivesUp) {
    // The status stays at 48, so Esc has to end the loop: {Enter} brings the second read, {Esc}
    // the result 1, which is neither of the ready values.
    StatusScript status({48});
    ASSERT_EQ(console_.PushKeys("{Enter}{Esc}"), 0);
    EXPECT_EQ(CheckPrinter(0), 1);
    EXPECT_EQ(status.reads, 2);  // once more after the first key
    EXPECT_FALSE(console_.Shows("NOT RESPONDING"));

    // The status script is still installed, so PrintScreen(0) meets the same box, and giving up
    // there must keep the screen off the port.
    ASSERT_EQ(console_.PushKeys("{Esc}"), 0);
    PrintScreen(0);
    EXPECT_EQ(Printed(), "");
}

// A clock whose pauses keep the screen as it stood.
class NoteClock : public host::FakeClock {
  public:
    explicit NoteClock(host::HeadlessConsole& console) : console_(console) {
        host::SetClockSource(this);
    }
    ~NoteClock() override { host::SetClockSource(nullptr); }
    void Pause(int milliseconds) override {
        // Returns at once, so the tests do not wait. The same index in pauses and screens belongs
        // to the same pause.
        pauses.push_back(milliseconds);
        screens.push_back(console_.Screen());
    }
    std::vector<int> pauses;
    std::vector<std::string> screens;

  private:
    host::HeadlessConsole& console_;
};

// Row r (0-based), columns 20 to 60, of a screen text.
std::string BoxRow(const std::string& screen, int r) {
    std::size_t start = 0;
    for (int i = 0; i < r; ++i) start = screen.find('\n', start) + 1;
    return screen.substr(start, screen.find('\n', start) - start).substr(19, 41);
}

class PrinterJobReportTest : public PrinterSelectTest {
  protected:
    // Cleared before and after: a value from outside would change how long the note stays, and the
    // 250 set by one test must not reach the next.
    PrinterJobReportTest() { unsetenv("SUITE_PRINT_NOTICE"); }
    ~PrinterJobReportTest() override { unsetenv("SUITE_PRINT_NOTICE"); }
    void Use(const std::string& setting) {
        if (setting.empty())
            unsetenv("SUITE_LPT1");
        else
            setenv("SUITE_LPT1", setting.c_str(), 1);
        // The reset follows the change of the variable so that the next job goes by the new
        // setting. Reports of earlier jobs are taken out, so what a test then sees stems from its
        // own.
        host::ResetPorts();
        host::TakePortJobReports();
    }
    // A one-line report on the matrix printer.
    void PrintReport() {
        std::strcpy(PrintJob.HeadingText, "Heading");
        EXPECT_EQ(OpenPrintJob(), 0);
        // The 8 puts eight blanks before the text, which the check of the kept LPT1.PRN looks for.
        PrintAt(8, "one line");
        EndLine();
        FinishPage();
        ClosePrintJob();
    }
    std::string Script(const std::string& body) {
        std::string path = dir_ / "queue.sh";
        WriteBytes(path, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0755);
        return path;
    }
};

// A file job whose write fails (here the file size limit) writes nothing
// after it and names the file and the reason when it closes.
TEST_F(PrinterJobReportTest, FileJobThatCannotBeWrittenStopsAndSaysSo) {
    Config.PrinterType = 'F';
    std::strcpy(PrintJob.FileBaseName, "FULL");
    ASSERT_EQ(OpenPrintJob(), 0);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Just the soft limit is lowered; with the hard one lowered too, an ordinary user could not
    // set the old value again. At 4 bytes "abc" fits and of "defg" the 'd' still goes in, hence
    // "abcd" below.
    const struct rlimit small = {4, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EmitText("abc");
    EmitText("defg");  // past the limit
    // Lifted before "hi", which could now be written: its absence from the file shows that the job
    // stopped at the first failure.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EmitText("hi");
    shown_.clear();
    ASSERT_EQ(console_.PushKeys("{Enter}"), 0);
    ClosePrintJob();
    EXPECT_EQ(console_.PendingBytes(), 0);
    EXPECT_EQ(ShownRow(8).substr(19, 41), "   ERROR: PRINTOUT NOT WRITTEN IN FULL   ");
    EXPECT_EQ(ShownRow(9).substr(19, 41), "                FULL.PRN                 ");
    EXPECT_EQ(ShownRow(10).substr(19, 41), "             File too large              ");
    EXPECT_EQ(ShownRow(12).substr(19, 41), "       Press Any Key To Continue         ");
    EXPECT_EQ(ReadBytes(dir_ / "FULL.PRN"), "abcd");

    // The next job starts clean.
    shown_.clear();
    // The file name is the same, and the new job replaces "abcd" instead of adding to it.
    ASSERT_EQ(OpenPrintJob(), 0);
    EmitText("ok");
    ClosePrintJob();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(ReadBytes(dir_ / "FULL.PRN"), "ok");
}

TEST_F(PrinterJobReportTest, NotReadyBoxGivesTheReason) {
    // No StatusScript is installed, so the status and its reason come from the port itself, which
    // finds no program for the first word of the command.
    Use("queue:nolp -d Office");
    ASSERT_EQ(console_.PushKeys("{Esc}"), 0);
    EXPECT_EQ(CheckPrinter(0), 1);
    EXPECT_EQ(ShownRow(9).substr(19, 41), "    ERROR: PRINTER IS NOT RESPONDING     ");
    EXPECT_EQ(ShownRow(10).substr(19, 41), "   cannot start nolp: no such program    ");
    EXPECT_EQ(ShownRow(12).substr(19, 41), "  Any Key To Try Again - Esc To Give Up  ");
}

TEST_F(PrinterJobReportTest, RefusedJobShowsTheBoxUntilItGetsThereOrEsc) {
    // The queue fails the first time (and says why), then takes the job.
    std::string received = dir_ / "received.pdf";
    // The file "tried" carries the state from run to run: the first run makes it and fails, the
    // next finds it and saves its input. The failing run also reads its input to the end, so the
    // sender can write the whole job before it learns of the failure.
    std::string queue =
        Script("if [ -e tried ]; then cat > " + received +
               "; else touch tried; cat >/dev/null; "
               "echo 'lp: Error - The printer or class does not exist.' >&2; exit 1; fi");
    for (bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "Esc" : "a key");
        // Without "tried" the queue fails again in the second round, and with the other two gone
        // no printout of the first round can satisfy the checks of the second.
        unlink((dir_ / "tried").c_str());
        unlink((dir_ / "LPT1.PRN").c_str());
        unlink(received.c_str());
        Use("queue-pdf:" + queue + " -d NoSuchQueue");
        shown_.clear();
        // One key is enough: Esc gives up, and Enter runs the queue again, which then takes the
        // job.
        ASSERT_EQ(console_.PushKeys(giveUp ? "{Esc}" : "{Enter}"), 0);
        PrintReport();
        EXPECT_EQ(console_.PendingBytes(), 0);
        EXPECT_EQ(ShownRow(8).substr(19, 41), "    ERROR: PRINTER IS NOT RESPONDING     ");
        EXPECT_EQ(ShownRow(9).substr(19, 41), "  lp: Error - The printer or class does  ");
        EXPECT_EQ(ShownRow(10).substr(19, 41), "               not exist.                ");
        EXPECT_EQ(ShownRow(11).substr(19, 41), "        Printout kept in LPT1.PRN        ");
        EXPECT_EQ(ShownRow(12).substr(19, 41), "  Any Key To Try Again - Esc To Give Up  ");
        EXPECT_FALSE(console_.Shows("NOT RESPONDING"));
        // The printer's bytes are kept either way; the retry delivered the PDF.
        std::string bytes = ReadBytes(dir_ / "LPT1.PRN").value_or("");
        EXPECT_NE(bytes.find("        one line\r\n"), std::string::npos);
        // A search with rfind from position 0 can match just at the start, so it gives 0 or npos.
        // After Esc there is no received file, and its empty text gives npos.
        EXPECT_EQ(bytes.rfind("\x1b@", 0), 0u);
        EXPECT_EQ(ReadBytes(received).value_or("").rfind("%PDF", 0),
                  giveUp ? std::string::npos : 0u);
    }
}

TEST_F(PrinterJobReportTest, NoteNamesTheFileAJobWentTo) {
    NoteClock clock(console_);
    Use("");
    PrintReport();
    // 3000 is the pause while SUITE_PRINT_NOTICE is unset. Comparing the whole vector also rules
    // out a second note.
    ASSERT_EQ(clock.pauses, std::vector<int>{3000});
    EXPECT_EQ(BoxRow(clock.screens[0], 9), "       PRINTOUT WRITTEN TO A FILE        ");
    std::string file = dir_ / "LPT1.PRN";
    // A path of over 40 characters is looked for by its last 37: for one of 50, that is
    // substr(13).
    EXPECT_NE(
        BoxRow(clock.screens[0], 11).find(file.size() > 40 ? file.substr(file.size() - 37) : file),
        std::string::npos);
    EXPECT_EQ(BoxRow(clock.screens[0], 12), "      (no printer is set for LPT1)       ");
    EXPECT_FALSE(console_.Shows("PRINTOUT"));  // taken away again

    setenv("SUITE_PRINT_NOTICE", "250", 1);
    Use("pdf:" + (dir_ / "Report.pdf"));
    PrintReport();
    ASSERT_EQ(clock.pauses.size(), 2u);
    EXPECT_EQ(clock.pauses[1], 250);
    EXPECT_EQ(BoxRow(clock.screens[1], 9), "          PRINTOUT SAVED AS PDF          ");
    EXPECT_NE(BoxRow(clock.screens[1], 11).find("Report-0001.pdf"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir_ / "Report-0001.pdf").value_or("").rfind("%PDF", 0), 0u);

    // A file the settings name is no news.
    Use("file:" + (dir_ / "printed.txt"));
    PrintReport();
    EXPECT_EQ(clock.pauses.size(), 2u);
}

class PrintScreenTest : public PrinterSelectTest {
  protected:
    PrintScreenTest() {
        mkdir((dir_ / "MVARDO").c_str(), 0755);
        for (int r = 0; r < 25; ++r) {
            PlaceScreenCursor(1, static_cast<uint16_t>(r + 1));
            // The rows differ from one another: row 1 is "Row 1" and 75 times 'a', row 25 is "Row
            // 25" and 74 times 'y'. A row that is lost, doubled or out of place shows in the
            // comparison.
            std::string row = "Row " + std::to_string(r + 1);
            row.resize(80, static_cast<char>('a' + r));
            WriteText(row.c_str());
        }
    }
    // Builds the same rows as the constructor, so the two loops have to be kept in step.
    std::string Expected() {
        std::string s;
        for (int r = 0; r < 25; ++r) {
            std::string row = "Row " + std::to_string(r + 1);
            row.resize(80, static_cast<char>('a' + r));
            s += row + "\r\n";
        }
        return s;
    }
    // Files left in the working and the scratch directory.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (std::string d : {dir_.path(), dir_ / "MVARDO"}) {
            DIR* dir = opendir(d.c_str());
            if (dir == nullptr) continue;
            while (dirent* e = readdir(dir)) {
                std::string n = e->d_name;
                // Passes over what the fixture makes itself. commands.log is not among the names,
                // so a printer command that ran would count as left over.
                if (n != "." && n != ".." && n != "MVARDO" && n != "PRNMGR" && n != "PRINTER" &&
                    n != "lpt1.out")
                    names.push_back(n);
            }
            closedir(dir);
        }
        return names;
    }
};

TEST_F(PrintScreenTest, StraightToThePort) {
    // With 1 no reset or setup code goes out around the rows, as the comparison of the complete
    // output shows.
    PrintScreen(1);
    EXPECT_EQ(Printed(), Expected());
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PrintScreenTest, InsideAPrintJob) {
    // No key is pushed and no status script installed, so the file port has to count as ready
    // here; otherwise the error box would want a key.
    PrintScreen(0);
    // Reset, 12 characters per inch, letter quality off; then the screen;
    // then the reset of the screen print and of the job's end.
    EXPECT_EQ(Printed(), std::string("\x1b@\x12\x1bM\x1bx\0", 8) + Expected() + "\x1b@\x1b@");
    EXPECT_EQ(PrintJob.Pitch, 2);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PrintScreenTest, NoScratchDirectoryPrintsNothing) {
    rmdir((dir_ / "MVARDO").c_str());
    PrintScreen(1);
    EXPECT_EQ(Printed(), "");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PrintScreenTest, UniqueNamesInTheScratchDirectory) {
    char first[9], second[9];
    ASSERT_EQ(MakeUniqueName(first), 0);
    ASSERT_EQ(MakeUniqueName(second), 0);
    EXPECT_EQ(strlen(first), 8u);
    EXPECT_STRNE(first, second);
    // MakeUniqueName creates the file as well as naming it, so a name is already taken when the
    // next call looks for one.
    EXPECT_TRUE(testsupport::Exists(dir_ / (std::string("MVARDO/") + first)));
    EXPECT_TRUE(testsupport::Exists(dir_ / (std::string("MVARDO/") + second)));
}

TEST_F(PrinterSelectTest, PrinterLine) {
    // Column and row count from 1 here but from 0 in the console, hence Text(2), Attr(9, 2) and
    // substr(9).
    PrinterLinePos = {10, 3};
    for (char type : {'M', 'L', 'F', 'S'}) {
        Config.PrinterType = type;
        SetTextAttr(0x17);
        DrawPrinterLine();
        std::string shown = console_.Text(2).substr(9, 25);
        // File and screen types show as Matrix too. "Laser " ends in a blank, which covers the 'x'
        // left by the round before.
        EXPECT_EQ(shown, type == 'L' ? "Printer Selected : Laser " : "Printer Selected : Matrix");
        EXPECT_EQ(console_.Attr(9, 2), Config.ColourSet[Bright]);
        EXPECT_EQ(GetTextAttr(), 0x17);
    }
    // Column 0 switches the line off, so the text already on row 5 has to survive.
    PrinterLinePos = {0, 5};
    PlaceScreenCursor(1, 5);
    WriteText("untouched");
    DrawPrinterLine();
    EXPECT_EQ(console_.Text(4).substr(0, 9), "untouched");
}

}  // namespace
