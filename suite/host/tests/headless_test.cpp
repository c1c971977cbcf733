// The headless console: scripted keys, the screen read back, dumps, tones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "suite/host/console.h"
#include "suite/host/headless_console.h"
#include "suite/host/process.h"
#include "suite/host/settings.h"
#include "suite/host/terminal.h"
#include "suite/render/keymap.h"
#include "tests/support/scratch.h"

namespace {

// Writes character and attribute pairs straight into text memory, 80 cells a row, without moving
// the cursor. The bytes are PC character codes, not UTF-8, and nothing is clipped, so callers must
// keep the text on the screen.
void Put(int column, int row, const char* text, uint8_t attr) {
    uint8_t* cells = host::TextMemory();
    for (int i = 0; text[i]; ++i) {
        cells[(row * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
        cells[(row * 80 + column + i) * 2 + 1] = attr;
    }
}

// Takes bytes until a poll returns a negative value. Zero bytes are kept, since they lead the
// two-byte codes of extended keys.
std::string Drain() {
    std::string got;
    for (int b; (b = host::PollConsoleByte()) >= 0;) got += static_cast<char>(b);
    return got;
}

TEST(HeadlessConsole, KeyScriptsBecomePcBytes) {
    host::ScopedHeadlessConsole console;
    // A doubled brace stands for one '{' and a lone '}' for itself, so "{{}" gives "{}". The pound
    // sign arrives as UTF-8 and becomes the PC byte 0x9C.
    ASSERT_EQ(console.PushKeys("ab{Enter}{F10}{Shift+F1}\xc2\xa3{#7}{{}{esc}"), 0);
    // An extended key is queued as a zero byte and its code; 72 is 'H'.
    console.PushKey(host::kExtendedKey + 72);
    console.PushBytes("z");
    // The length is given because the string holds zero bytes, at which a plain literal would end.
    EXPECT_EQ(Drain(), std::string("ab\r\0D\0T\x9c\x07{}\x1b\0Hz", 15));
    EXPECT_EQ(console.PendingBytes(), 0);

    // An unknown name, an open brace, a number above 255, no number, a character without a PC
    // byte, and a UTF-8 sequence cut short. A script is taken whole or not at all: the 'x' before
    // the unknown key must not stay queued.
    for (const char* bad : {"x{NoSuchKey}", "{F1", "{#256}", "{#}", "\xe2\x82\xac", "\xc3"}) {
        EXPECT_EQ(console.PushKeys(bad), -1) << bad;
        EXPECT_EQ(console.PendingBytes(), 0) << bad;
    }
}

TEST(HeadlessConsole, PollingRefreshesTheDisplayFirst) {
    host::ScopedHeadlessConsole console;
    Put(5, 2, "Hi", 0x1F);
    host::SetCursorPosition(7, 2);
    host::SetCursorShape(host::kCursorBlock);
    // No key is waiting, yet the poll shows the screen before it answers -1. A program that draws
    // and then waits for a key needs no refresh of its own.
    EXPECT_EQ(host::PollConsoleByte(), -1);
    EXPECT_EQ(console.presents, 1);
    EXPECT_EQ(std::memcmp(console.presented, host::TextMemory(), host::kTextMemorySize), 0);
    EXPECT_EQ(console.presentedColumn, 7);
    EXPECT_EQ(console.presentedRow, 2);
    EXPECT_EQ(console.presentedShape, host::kCursorBlock);
    Put(5, 3, "!", 0x1F);
    host::RefreshDisplayIfOpen();  // what a pause does
    EXPECT_EQ(console.presents, 2);
    EXPECT_EQ(console.presented[(3 * 80 + 5) * 2], '!');
}

TEST(HeadlessConsole, ScreenReadsBack) {
    host::ScopedHeadlessConsole console;
    Put(0, 0, "\xc9\xcd\xbb", 0x1F);
    // These are the last two cells of the screen. Byte 0xFF reads back as a no-break space, not as
    // a plain one.
    Put(78, 24, "\x9c\xff", 0x70);
    host::SetCursorPosition(3, 4);
    EXPECT_EQ(console.Char(1, 0), 0xCD);
    EXPECT_EQ(console.Attr(1, 0), 0x1F);
    // A cell nobody wrote has attribute 0x07.
    EXPECT_EQ(console.Attr(3, 0), 0x07);
    EXPECT_EQ(console.Char(80, 0), 0);  // outside the screen
    // Text gives a row as UTF-8 with its trailing blanks: three box characters of three bytes
    // each, then 77 spaces, 80 cells in all.
    EXPECT_EQ(console.Text(0), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97" + std::string(77, ' '));
    EXPECT_EQ(console.Text(24), std::string(78, ' ') + "\xc2\xa3\xc2\xa0");
    EXPECT_EQ(console.Text(25), "");
    EXPECT_TRUE(console.Shows("\xe2\x95\x90\xe2\x95\x97"));
    EXPECT_FALSE(console.Shows("Hello"));
    EXPECT_EQ(console.CursorColumn(), 3);
    EXPECT_EQ(console.CursorRow(), 4);
}

TEST(HeadlessConsole, TextDumpHoldsCharactersAttributesAndCursor) {
    host::ScopedHeadlessConsole console;
    Put(2, 1, "(F1)", 0x1F);
    Put(79, 1, "\xba", 0x4E);
    host::SetCursorPosition(2, 1);
    host::SetCursorShape(host::kCursorBlock);
    testsupport::ScratchDir dir;
    ASSERT_EQ(console.SaveText((dir / "screen.txt").c_str()), 0);
    std::string dump = testsupport::ReadBytes(dir / "screen.txt").value_or("");
    // The dump counts from 1, so column 2, row 1 is written as 3,2.
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "cursor 3,2 block");
    EXPECT_NE(dump.find("\n 2|  (F1)" + std::string(73, ' ') + "\xe2\x95\x91|\n"),
              std::string::npos);
    // Attributes are written as runs, value*count, and the runs of a row add up to 80: 2 + 4 + 73
    // + 1 in row 2.
    EXPECT_NE(dump.find("\nattributes\n 1 07*80\n 2 07*2 1F*4 07*73 4E*1\n 3 07*80\n"),
              std::string::npos);
    EXPECT_EQ(console.SaveText((dir / "missing/screen.txt").c_str()), -1);
}

TEST(HeadlessConsole, TonesAreRecordedUnlessSoundIsOff) {
    host::ScopedHeadlessConsole console;
    {
        // A null value leaves the variable unset, so the tester's own environment cannot silence
        // the first two tones.
        testsupport::EnvVar sound("SUITE_SOUND", nullptr);
        // Settings are read again only on request, so the reload must follow the change of the
        // variable and come before the tones.
        host::ReloadSettings();
        host::SoundTone(700, 20);
        host::SoundTone(500, 40);
    }
    {
        testsupport::EnvVar sound("SUITE_SOUND", "off");
        host::ReloadSettings();
        host::SoundTone(700, 20);
    }
    host::ReloadSettings();
    using T = host::HeadlessConsole::ToneRecord;
    EXPECT_EQ(console.tones, (std::vector<T>{{700, 20}, {500, 40}}));
}

TEST(HeadlessConsole, InstalledConsoleAnswersColourAndComesOffAgain) {
    host::ScopedHeadlessConsole outer;
    {
        host::ScopedHeadlessConsole inner;
        inner.colour = false;
        EXPECT_EQ(host::InstalledConsole(), &inner);
        EXPECT_FALSE(host::DisplayHasColour());
        // The call goes to the console installed last, so inner counts it. Once inner is gone,
        // outer is the installed one again.
        host::RestoreConsole();
        EXPECT_EQ(inner.restores, 1);
    }
    EXPECT_EQ(host::InstalledConsole(), &outer);
    EXPECT_TRUE(host::DisplayHasColour());
}

TEST(HeadlessConsole, RestoreSavesTheScreenOfAScriptedRun) {
    testsupport::ScratchDir dir;
    host::ScopedHeadlessConsole console;
    Put(0, 0, "Done", 0x07);
    console.dumpPath = dir / "end.txt";
    console.Restore();
    EXPECT_NE(testsupport::ReadBytes(dir / "end.txt").value_or("").find(" 1|Done "),
              std::string::npos);
    console.dumpPath = dir / "end.png";
    // The earlier save used up the picture. A new path alone does not cause another save; the
    // refresh below does.
    console.Restore();
    EXPECT_FALSE(testsupport::Exists(dir / "end.png")) << "nothing shown since: not saved again";
    host::RefreshDisplay();
    console.Restore();
    // A PNG file starts with byte 0x89, then the letters "PNG".
    EXPECT_EQ(testsupport::ReadBytes(dir / "end.png").value_or("").substr(1, 3), "PNG");
}

TEST(HeadlessConsoleDeathTest, ScriptedRunEndsWhenKeysRunOut) {
    testsupport::ScratchDir dir;
    const std::string dump = dir / "last.txt";
    // The statement runs in a child process and its loop has no exit of its own: after "x" is
    // read, 30 ms without a key must end it with code 124. The parent can see the child's last
    // screen only through the dump file.
    EXPECT_EXIT(
        {
            host::ScopedHeadlessConsole console;
            console.idleExitMs = 30;
            console.dumpPath = dump;
            host::SetHandOverHook(&host::RestoreConsole);
            ASSERT_EQ(console.PushKeys("x"), 0);
            Put(0, 0, "Waiting", 0x07);
            for (;;) host::PollConsoleByte();
        },
        testing::ExitedWithCode(124), "no more keys");
    EXPECT_NE(testsupport::ReadBytes(dump).value_or("").find(" 1|Waiting"), std::string::npos);
}

TEST(DefaultConsole, SettingsScriptAHeadlessRun) {
    testsupport::ScratchDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir / "keys", "{F10}"));
    testsupport::EnvVar kind("SUITE_CONSOLE", "headless");
    testsupport::EnvVar keys("SUITE_CONSOLE_KEYS", "ab");
    testsupport::EnvVar file("SUITE_CONSOLE_KEYFILE", (dir / "keys").c_str());
    testsupport::EnvVar colour("SUITE_CONSOLE_COLOUR", "off");
    host::ReloadSettings();
    EXPECT_FALSE(host::DefaultConsoleHasColour());
    std::string refusal;
    std::unique_ptr<host::Console> console = host::OpenDefaultConsole(&refusal);
    ASSERT_TRUE(console) << refusal;
    std::string got;
    for (int b; (b = console->PollByte()) >= 0;) got += static_cast<char>(b);
    // The keys from the variable come before those from the file, and {F10} is the pair 0, 'D'.
    EXPECT_EQ(got, std::string("ab\0D", 4));
    EXPECT_FALSE(console->HasColour());
    host::ReloadSettings();
}

// Display detection before any console is open answers for the console
// the run will get: a headless run by its colour setting, whatever standard
// output is.
TEST(DefaultConsole, DetectionOfAHeadlessRunFollowsItsColourSetting) {
    // An installed console would answer for itself, and the settings would not be tested.
    ASSERT_EQ(host::InstalledConsole(), nullptr);
    testsupport::EnvVar kind("SUITE_CONSOLE", "headless");
    for (const char* colour : {"on", "off"}) {
        SCOPED_TRACE(colour);
        testsupport::EnvVar setting("SUITE_CONSOLE_COLOUR", colour);
        host::ReloadSettings();
        EXPECT_EQ(host::DisplayHasColour(), std::strcmp(colour, "on") == 0);
    }
    host::ReloadSettings();
}

}  // namespace
