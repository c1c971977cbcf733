// ReadKey: case folding, the Insert key, the hot-keys and the idle program,
// on the headless console with a fake clock. Programs that a hot-key or the
// idle check starts are stand-in scripts in a scratch directory; a start
// replaces the process, so those cases run ReadKey in a forked child.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "suite/print/printer_select.h"
#include "suite/render/keycodes.h"
#include "suite/runtime/tests/runtime_fixture.h"
#include "tests/support/scratch.h"

// For comparing and printing keys in the checks (found by argument lookup).
inline bool operator==(const KeyEvent& a, const KeyEvent& b) {
    return a.Extended == b.Extended && a.Code == b.Code;
}
inline void PrintTo(const KeyEvent& k, std::ostream* os) {
    *os << "{" << int(k.Extended) << "," << int(k.Code) << "}";
}

namespace {

using runtimetest::ScreenTest;

constexpr KeyEvent Key(int extended, int code) {
    return KeyEvent{static_cast<uint8_t>(extended), static_cast<uint8_t>(code)};
}
constexpr KeyEvent kHome = Key(1, 71), kEnd = Key(1, 79), kF1 = Key(1, 59), kF4 = Key(1, 62),
                   kShiftF10 = Key(1, 93), kEscKey = Key(0, host::kEsc);

std::string Show(const KeyEvent& k) {
    return "{" + std::to_string(k.Extended) + "," + std::to_string(k.Code) + "}";
}

class DispatcherTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The printer's hot-keys, registered as the programs do at start-up.
        RegisterPrinterHotKeys();
        ASSERT_TRUE(scratch.ok());
        ASSERT_TRUE(here.ok());
    }

    std::vector<KeyEvent> ReadKeys(int n) {
        std::vector<KeyEvent> keys;
        for (int i = 0; i < n; ++i) {
            ReadKey();
            keys.push_back(LastKey);
        }
        return keys;
    }

    // A program file that records its name, its arguments and whether the
    // file descriptor in WATCH_FD is still open, in started.txt.
    void StandIn(const std::string& name) {
        std::string path = scratch / name;
        ASSERT_TRUE(testsupport::WriteBytes(
            path,
            "#!/bin/sh\n"
            "state=closed\n"
            "[ -n \"$WATCH_FD\" ] && [ -e /proc/$$/fd/$WATCH_FD ] && state=open\n"
            "echo \"" +
                name +
                " [$*] fd $state\" > started.txt\n"
                "exit 200\n"));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    struct Outcome {
        std::string started;   // the stand-in's record, or "" when nothing started
        std::string returned;  // what ReadKey left in LastKey and whether the
                               // watched file was still open, "" when it did not return
    };

    // Runs ReadKey in a child with a file of the program open (through the
    // host file layer, as the program's own files are).
    Outcome ReadKeyInChild() {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(30);  // a wait that never ends fails the case instead of the run
            int handle = host::CreateFile("DATA.TXT", host::kFileRaw, true);
            int fd = host::HostDescriptor(handle);
            setenv("WATCH_FD", std::to_string(fd).c_str(), 1);
            ReadKey();
            bool open = fcntl(fd, F_GETFD) != -1;
            std::FILE* out = std::fopen("returned.txt", "w");
            if (out != nullptr) {
                std::fprintf(out, "%s fd %s", Show(LastKey).c_str(), open ? "open" : "closed");
                std::fclose(out);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome outcome;
        if (auto s = testsupport::ReadBytes(scratch / "started.txt")) {
            outcome.started = *s;
            if (!outcome.started.empty() && outcome.started.back() == '\n')
                outcome.started.pop_back();
        }
        if (auto r = testsupport::ReadBytes(scratch / "returned.txt")) outcome.returned = *r;
        std::remove((scratch / "started.txt").c_str());
        std::remove((scratch / "returned.txt").c_str());
        return outcome;
    }

    testsupport::ScratchDir scratch;
    testsupport::CurrentDir here{scratch.path()};
};

TEST_F(DispatcherTest, FoldsSmallLettersByTheCaseSwitches) {
    struct Case {
        int16_t mixed;
        int16_t capitaliseNext;
        const char* typed;
        const char* expected;
    } cases[] = {
        {0, 0, "abz", "ABZ"},                      // every small letter becomes a capital
        {0, 0, "A1{", "A1{"},                      // other characters stay
        {1, 1, "ab", "Ab"},                        // only the letter after CapitaliseNext
        {1, 0, "ab", "ab"},   {1, 1, "1a", "1a"},  // any ordinary key clears CapitaliseNext
    };
    for (const Case& c : cases) {
        MixedCaseInput = c.mixed;
        CapitaliseNext = c.capitaliseNext;
        console.PushBytes(c.typed);
        std::string got;
        for (KeyEvent k : ReadKeys(static_cast<int>(std::strlen(c.typed)))) {
            EXPECT_EQ(k.Extended, 0);
            got += static_cast<char>(k.Code);
        }
        EXPECT_EQ(got, c.expected) << c.typed << " mixed " << c.mixed;
    }
}

TEST_F(DispatcherTest, AnExtendedKeyKeepsCapitaliseNext) {
    MixedCaseInput = 1;
    CapitaliseNext = 1;
    ASSERT_EQ(Pushed("{Up}a"), 0);
    std::vector<KeyEvent> keys = ReadKeys(2);
    EXPECT_EQ(keys[0], Key(1, 72));
    EXPECT_EQ(keys[1], Key(0, 'A'));
}

TEST_F(DispatcherTest, InsertTogglesTheIndicatorAndIsNeverReturned) {
    InsertIndicatorPos = {70, 1};
    KeptCursor = {10, 5};
    SetTextAttr(0x1E);
    ASSERT_EQ(Pushed("{Ins}x"), 0);
    ReadKey();
    EXPECT_EQ(LastKey, Key(0, 'X'));
    EXPECT_EQ(InsertMode, 1);
    EXPECT_EQ(Chars(70, 1, 10), "Insert on ");
    EXPECT_EQ(AttrAt(70, 1), Colour(Highlight));
    EXPECT_EQ(console.CursorShapeNow(), host::kCursorBlock);
    // The cursor and the attribute are back where the field left them.
    EXPECT_EQ(CursorColumn(), 10);
    EXPECT_EQ(CursorRow(), 5);
    EXPECT_EQ(GetTextAttr(), 0x1E);

    ASSERT_EQ(Pushed("{Ins}{Ins}{Ins}y"), 0);
    ReadKey();
    EXPECT_EQ(LastKey, Key(0, 'Y'));
    EXPECT_EQ(InsertMode, 0);
    EXPECT_EQ(Chars(70, 1, 10), "Insert off");
    EXPECT_EQ(AttrAt(70, 1), Colour(Frame));
    EXPECT_EQ(console.CursorShapeNow(), host::kCursorUnderline);
}

TEST_F(DispatcherTest, InsertWithoutAnIndicatorChangesNothing) {
    std::vector<uint8_t> before = Cells();
    ASSERT_EQ(Pushed("{Ins}q"), 0);
    ReadKey();
    EXPECT_EQ(LastKey, Key(0, 'Q'));
    EXPECT_EQ(InsertMode, 0);
    EXPECT_EQ(Cells(), before);
}

TEST_F(DispatcherTest, DollarPrinterSwitchHandsThePrinterKeysOn) {
    Config.StationCode[0] = '$';
    InsertIndicatorPos = {70, 1};
    ASSERT_EQ(Pushed("{F4}{Shift+F10}"), 0);
    std::vector<KeyEvent> keys = ReadKeys(2);
    EXPECT_EQ(keys[0], kF4);
    EXPECT_EQ(keys[1], kShiftF10);
    EXPECT_EQ(InsertMode, 0);
}

TEST_F(DispatcherTest, PrinterKeysEndAsInsert) {
    // Without MULTPRN.DAT the printer choice shows nothing, and the screen
    // print goes to the port's file here; either key then counts as Insert:
    // the mode flips and the next key is returned.
    Config.StationCode[0] = 'P';
    InsertIndicatorPos = {70, 1};
    int16_t mode = 0;
    for (const char* keys : {"{F4}a", "{Shift+F10}a"}) {
        ASSERT_EQ(Pushed(keys), 0);
        ReadKey();
        mode = static_cast<int16_t>(1 - mode);
        EXPECT_EQ(LastKey, Key(0, 'A')) << keys;
        EXPECT_EQ(InsertMode, mode) << keys;
        EXPECT_EQ(Chars(70, 1, 10), mode == 1 ? "Insert on " : "Insert off") << keys;
    }
}

TEST_F(DispatcherTest, SwapF1EscExchangesThemAndReturnsAtOnce) {
    struct Case {
        const char* pressed;
        KeyEvent expected;
    } cases[] = {{"{Esc}", kF1}, {"{F1}", kEscKey}};
    for (const Case& c : cases) {
        SwapF1Esc = 1;
        MixedCaseInput = 1;
        CapitaliseNext = 1;
        ASSERT_EQ(Pushed(c.pressed), 0);
        ReadKey();
        EXPECT_EQ(LastKey, c.expected) << c.pressed;
        // No folding step ran: CapitaliseNext is still set.
        EXPECT_EQ(CapitaliseNext, 1) << c.pressed;
    }
    SwapF1Esc = 0;
    CapitaliseNext = 1;
    ASSERT_EQ(Pushed("{Esc}a"), 0);
    std::vector<KeyEvent> keys = ReadKeys(2);
    EXPECT_EQ(keys[0], kEscKey);
    EXPECT_EQ(keys[1], Key(0, 'a'));
}

TEST_F(DispatcherTest, PendingKeyIsReturnedWithoutHotKeysOrFolding) {
    StandIn("KLENDO.EXE");
    PendingKey = kHome;
    Outcome home = ReadKeyInChild();
    EXPECT_EQ(home.started, "");
    EXPECT_EQ(home.returned, "{1,71} fd open");

    PendingKey = Key(0, 'a');
    ReadKey();
    EXPECT_EQ(LastKey, Key(0, 'a'));
    EXPECT_EQ(PendingKey, Key(0, 0));
}

TEST_F(DispatcherTest, HomeAndEndLeaveThroughTheirPrograms) {
    struct Case {
        const char* program;
        LibraryVariant build;
        int16_t handBack;
        const char* key;
        std::vector<std::string> files;
        const char* started;   // "" when nothing may start
        const char* returned;  // "" when ReadKey may not return
    } cases[] = {
        // After the abort clean-up (the program's files closed).
        {"KLENDO.EXE", KlendoLibrary, 0, "{Home}", {"KLENDO.EXE"}, "KLENDO.EXE [Y] fd closed", ""},
        {"KLENDO.EXE", KlendoLibrary, 0, "{End}", {"OVARDO.EXE"}, "OVARDO.EXE [] fd closed", ""},
        // No program to start: the key reaches the caller, files closed.
        {"KLENDO.EXE", KlendoLibrary, 0, "{Home}", {}, "", "{1,71} fd closed"},
        {"KLENDO.EXE", KlendoLibrary, 0, "{End}", {}, "", "{1,79} fd closed"},
        // "NOABORT" and "OVD": no clean-up; End stays in the program.
        {"NOABORT", KlendoLibrary, 0, "{End}", {"OVARDO.EXE"}, "", "{1,79} fd open"},
        {"OVD", KlendoLibrary, 0, "{End}", {"OVARDO.EXE"}, "", "{1,79} fd open"},
        {"OVD", KlendoLibrary, 0, "{Home}", {"OVD.EXE"}, "OVD.EXE [Y] fd open", ""},
        {"NOABORT", KlendoLibrary, 0, "{Home}", {}, "", "{1,71} fd open"},
        // The conversion program's build: End goes where HandBackMode says.
        {"TARBEN.EXE",
         TarbenLibrary,
         0,
         "{End}",
         {"OVARDO.EXE", "PIVO.EXE"},
         "OVARDO.EXE [] fd closed",
         ""},
        {"TARBEN.EXE",
         TarbenLibrary,
         1,
         "{End}",
         {"OVARDO.EXE", "PIVO.EXE"},
         "PIVO.EXE [] fd closed",
         ""},
        {"TARBEN.EXE",
         TarbenLibrary,
         2,
         "{End}",
         {"OVARDO.EXE", "PIVO.EXE"},
         "",
         "{1,79} fd closed"},
    };
    for (const Case& c : cases) {
        for (const std::string& f : c.files) StandIn(f);
        std::strcpy(CurrentProgram, c.program);
        LibraryBuild = c.build;
        HandBackMode = c.handBack;
        ASSERT_EQ(Pushed(c.key), 0);
        Outcome outcome = ReadKeyInChild();
        // The child read the key from its copy of the queue; this one still
        // holds it.
        EXPECT_EQ(outcome.started, c.started) << c.program << " " << c.key;
        EXPECT_EQ(outcome.returned, c.returned) << c.program << " " << c.key;
        for (const std::string& f : c.files) std::remove((scratch / f).c_str());
        while (console.PendingBytes() > 0) console.PollByte();
    }
}

TEST_F(DispatcherTest, IdleProgramStartsAfterFiveMinutesOnAColourDisplay) {
    const std::vector<std::string> all = {"CORVA.EXE", "PEVL.EXE", "BROVE.EXE"};
    struct Case {
        const char* program;
        LibraryVariant build;
        int display;
        uint32_t ticks;
        const char* code;
        std::vector<std::string> files;
        const char* started;
    } cases[] = {
        {"OVARDO", KlendoLibrary, 3, 5460, "", all, "CORVA.EXE [] fd open"},  // 300 s
        {"OVARDO", KlendoLibrary, 3, 5459, "", all, ""},                      // 299.9 s
        {"OVARDO", KlendoLibrary, 4, 5460, "PEV01", all, "PEVL.EXE [] fd open"},
        {"OVARDO", KlendoLibrary, 4, 5460, "KTU", all, "BROVE.EXE [] fd open"},
        // A missing idle program falls through to the next.
        {"OVARDO", KlendoLibrary, 3, 5460, "PEV01", {"CORVA.EXE"}, "CORVA.EXE [] fd open"},
        // Never on a monochrome display, never outside the main program.
        {"OVARDO", KlendoLibrary, 2, 1000000, "", all, ""},
        {"OVARDO", KlendoLibrary, 1, 1000000, "", all, ""},
        {"KLENDO.EXE", KlendoLibrary, 3, 1000000, "", all, ""},
        {"PIVO", KlendoLibrary, 3, 1000000, "", all, ""},
        // The conversion program's build: also in "PIVO", only for "KTU".
        {"PIVO", TarbenLibrary, 3, 5460, "KTU1", all, "BROVE.EXE [] fd open"},
        {"OVARDO", TarbenLibrary, 3, 5460, "KTU1", all, "BROVE.EXE [] fd open"},
        {"OVARDO", TarbenLibrary, 3, 5460, "PEV01", all, ""},
        {"OVARDO", TarbenLibrary, 3, 1000000, "", all, ""},
    };
    for (const Case& c : cases) {
        for (const std::string& f : c.files) StandIn(f);
        std::strcpy(CurrentProgram, c.program);
        LibraryBuild = c.build;
        Config.DisplayType = static_cast<int16_t>(c.display);
        std::strcpy(Config.InstallationCode, c.code);
        clock.ticks = c.ticks;
        console.PushBytes("k");
        Outcome outcome = ReadKeyInChild();
        std::string where = std::string(c.program) + " display " + std::to_string(c.display) +
                            " ticks " + std::to_string(c.ticks) + " code " + c.code;
        EXPECT_EQ(outcome.started, c.started) << where;
        EXPECT_EQ(outcome.returned, *c.started != '\0' ? "" : "{0,75} fd open") << where;
        for (const std::string& f : c.files) std::remove((scratch / f).c_str());
        while (console.PendingBytes() > 0) console.PollByte();
    }
}

TEST_F(DispatcherTest, IdleCheckRunsWhileNoKeyIsPressed) {
    // No key ever comes; the timer passes 300 s during the wait.
    StandIn("CORVA.EXE");
    std::strcpy(CurrentProgram, "OVARDO");
    clock.ticks = 5400;
    clock.ticksPerPause = 20;
    console.dryPolls = 1000;
    Outcome outcome = ReadKeyInChild();
    EXPECT_EQ(outcome.started, "CORVA.EXE [] fd open");
    EXPECT_EQ(outcome.returned, "");
}

TEST_F(DispatcherTest, WaitLoopRedrawsTheStatusLinesAndRestsBetweenPolls) {
    ClockPos = {72, 25};
    KeptCursor = {20, 10};
    clock.now = {2026, 12, 20, 14, 5, 9, 0};
    console.dryPolls = 3;
    console.PushBytes("z");
    ReadKey();
    EXPECT_EQ(LastKey, Key(0, 'Z'));
    EXPECT_EQ(Chars(72, 25, 8), "14:05:09");
    EXPECT_EQ(AttrAt(72, 25), Colour(Bright));
    EXPECT_EQ(CursorColumn(), 20);
    EXPECT_EQ(CursorRow(), 10);
    // One short rest after each poll that found no key, none after the key.
    EXPECT_EQ(clock.pauses, 3);
    EXPECT_GT(clock.pausedMs, 0);
    EXPECT_LE(clock.pausedMs, 3 * 20);
}

TEST_F(DispatcherTest, MainOfficeProgramShowsFreeMemoryEvenOnThePollWithTheKey) {
    std::strcpy(CurrentProgram, "OVARDO");
    clock.freeMemory = 512345;
    console.PushBytes("k");
    ReadKey();
    EXPECT_EQ(Chars(65, 23, 6), "512345");
    EXPECT_EQ(AttrAt(65, 23), Colour(Bright));
}

}  // namespace
