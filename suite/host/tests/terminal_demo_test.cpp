// The screen demo on real terminals: inside tmux (a private server) with
// keys sent by tmux and the screen read back with capture-pane, and on the
// headless console of a scripted run, saved as a picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "suite/host/screenshot.h"
#include "tests/support/scratch.h"
#include "tests/support/tmux.h"

namespace {

const std::string kDemo = SUITE_BIN "/screendemo";

using testsupport::RunProgram;

// The tests' tmux driver with one 80 x 25 session running a plain shell;
// every command it gives tmux is checked.
class Tmux {
  public:
    Tmux() : server_("suite-terminal") { ok_ = server_.NewSession({"env", "PS1=PROMPT$ ", "sh"}); }
    bool ok() const { return ok_; }

    void Keys(std::vector<std::string> keys, bool literal = false) {
        EXPECT_TRUE(server_.SendKeys(keys, literal));
    }
    void Line(const std::string& command) { Keys({command, "Enter"}); }
    // The pane's text, or with -e its text with colour sequences.
    std::string Capture(bool colours = false) { return server_.Capture(colours); }
    std::string Show(const char* format) { return server_.Show(format); }
    void Resize(int columns, int rows) { EXPECT_TRUE(server_.Resize(columns, rows)); }
    // Waits (at most ten seconds) until the pane shows text, or until a
    // check of the pane's text holds.
    bool WaitFor(const std::string& text) {
        return WaitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; },
                         text);
    }
    template <typename Shows>
    bool WaitUntil(Shows shows, const std::string& what) {
        if (server_.WaitUntil(shows, 10000)) return true;
        ADD_FAILURE() << "pane never showed \"" << what << "\":\n" << Capture();
        return false;
    }

  private:
    testsupport::TmuxServer server_;
    bool ok_ = false;
};

// True when text holds an echo line of the demo after lead: the key's name,
// then (after any spaces) its code, then the bytes delivered, ending the
// line or followed by a space.
bool ShowsEcho(const std::string& text, const std::string& lead, const std::string& name,
               const std::string& code, const std::string& bytes) {
    auto skipSpaces = [&](size_t p) {
        size_t q = p;
        while (q < text.size() && text[q] == ' ') ++q;
        return q > p ? q : std::string::npos;
    };
    const std::string head = lead + name;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        size_t p = skipSpaces(at + head.size());
        if (p == std::string::npos || text.compare(p, code.size(), code) != 0) continue;
        p = skipSpaces(p + code.size());
        if (p == std::string::npos || text.compare(p, bytes.size(), bytes) != 0) continue;
        p += bytes.size();
        if (p == text.size() || text[p] == ' ' || text[p] == '\n') return true;
    }
    return false;
}

// True when the last line written in text is the shell's prompt
// (capture-pane drops the spaces that end a line).
bool PromptIsLast(const std::string& text) {
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return false;
    size_t start = text.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end + 1 - start) == "PROMPT$";
}

// One cell of a captured row: its character and colours as tmux reports
// them (colour numbers 0-15, or 256-colour numbers; -1 the default).
struct Cell {
    std::string ch;
    int fg = -1, bg = -1;
    bool bold = false;
    // Bright white however the terminal type expresses it.
    bool BrightWhite() const { return fg == 15 || (fg == 7 && bold); }
};

// Turns capture-pane -e output into rows of cells. tmux gives only the
// changes of colour, so the pen carries on from one row to the next.
std::vector<std::vector<Cell>> CapturedCells(const std::string& text) {
    std::vector<std::vector<Cell>> rows(1);
    Cell pen;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = text.find_first_not_of("0123456789;", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') {
                std::vector<int> params;
                std::string p = text.substr(i + 2, end - i - 2);
                for (size_t pos = 0; pos <= p.size();) {
                    size_t semi = p.find(';', pos);
                    if (semi == std::string::npos) semi = p.size();
                    params.push_back(semi > pos ? std::stoi(p.substr(pos, semi - pos)) : 0);
                    pos = semi + 1;
                }
                for (size_t k = 0; k < params.size(); ++k) {
                    int v = params[k];
                    if (v == 0)
                        pen = Cell{};
                    else if (v == 1)
                        pen.bold = true;
                    else if (v == 22)
                        pen.bold = false;
                    else if (v >= 30 && v <= 37)
                        pen.fg = v - 30;
                    else if (v == 39)
                        pen.fg = -1;
                    else if (v >= 40 && v <= 47)
                        pen.bg = v - 40;
                    else if (v == 49)
                        pen.bg = -1;
                    else if (v >= 90 && v <= 97)
                        pen.fg = v - 90 + 8;
                    else if (v >= 100 && v <= 107)
                        pen.bg = v - 100 + 8;
                    else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
                        (v == 38 ? pen.fg : pen.bg) = params[k + 2];
                        k += 2;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        Cell cell = pen;
        cell.ch = text.substr(i, len);
        rows.back().push_back(cell);
        i += len;
    }
    return rows;
}

// The demo started from the pane's shell, which records the terminal modes
// before and after it and its exit status.
void StartDemo(Tmux& tmux, const testsupport::ScratchDir& dir, const std::string& term) {
    // Nothing of the machine's own terminal says more about this one.
    tmux.Line("cd " + dir.path() + " && stty -g > before; env -u COLORTERM -u XTERM_VERSION " +
              "LC_ALL=C.UTF-8 TERM=" + term + " sh -c 'echo $$ > pid; exec " + kDemo +
              "'; echo rc=$?; stty -g > after");
    tmux.WaitFor("Waiting for a key");
}

// After the demo: the normal screen with the shell prompt, and the terminal
// modes as they were.
void ExpectTerminalBack(Tmux& tmux, const testsupport::ScratchDir& dir, const std::string& rc) {
    ASSERT_TRUE(tmux.WaitFor(rc));
    // The shell's prompt on the last line written (capture-pane drops the
    // spaces that end a line).
    tmux.WaitUntil(PromptIsLast, "the prompt as last line");
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "0");
    for (int i = 0; i < 100 && !testsupport::Exists(dir / "after"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string before = testsupport::ReadBytes(dir / "before").value_or("?");
    EXPECT_EQ(testsupport::ReadBytes(dir / "after").value_or(""), before);
    std::string screen = tmux.Capture();
    EXPECT_EQ(screen.find("\xe2\x95\x94"), std::string::npos) << "demo screen still showing";
}

class ScreenDemoInTmux : public testing::TestWithParam<const char*> {};

TEST_P(ScreenDemoInTmux, ShowsGlyphsColoursAndKeyCodesThenRestoresTheTerminal) {
    ASSERT_EQ(access(kDemo.c_str(), X_OK), 0) << kDemo << " not built";
    Tmux tmux;
    ASSERT_TRUE(tmux.ok());
    testsupport::ScratchDir dir;
    StartDemo(tmux, dir, GetParam());
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "1");

    std::string screen = tmux.Capture();
    for (const char* glyphs : {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90",  // double frame
                               "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80",  // single frame
                               "Pound: \xc2\xa3", "\xe2\x86\x91\xe2\x86\x93\xe2\x86\x95",
                               "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88",
                               "\xe2\x98\xba\xe2\x98\xbb\xe2\x99\xa5", "\xe2\x8c\x82"})
        EXPECT_NE(screen.find(glyphs), std::string::npos) << glyphs;

    std::vector<std::vector<Cell>> rows = CapturedCells(tmux.Capture(true));
    ASSERT_GE(rows.size(), 25u);
    const std::vector<Cell>&help = rows[2], &frame = rows[4];
    ASSERT_GE(help.size(), 30u);
    ASSERT_GE(frame.size(), 60u);
    // The PC colours where the terminal type has 256 colours (the nearest
    // palette entries), else the terminal's own.
    const bool pc = std::string(GetParam()).find("256color") != std::string::npos;
    const int black = pc ? 16 : 0, blue = pc ? 19 : 4, grey = pc ? 248 : 7;
    auto brightWhite = [&](const Cell& c) { return pc ? c.fg == 231 : c.BrightWhite(); };
    // "Press any key. (F10) ...": F10 bright, its parentheses and words not.
    EXPECT_EQ(help[2].ch, "P");
    EXPECT_FALSE(brightWhite(help[2]));
    EXPECT_EQ(help[18].ch + help[19].ch + help[20].ch, "F10");
    EXPECT_TRUE(brightWhite(help[18]));
    EXPECT_TRUE(brightWhite(help[20]));
    EXPECT_EQ(help[18].bg, blue);
    EXPECT_FALSE(brightWhite(help[17])) << "the parenthesis keeps the text attribute";
    EXPECT_FALSE(brightWhite(help[21]));
    // Double frame bright white on blue; the sample window black on grey.
    EXPECT_EQ(frame[2].ch, "\xe2\x95\x94");
    EXPECT_TRUE(brightWhite(frame[2]));
    EXPECT_EQ(frame[2].bg, blue);
    EXPECT_EQ(frame[54].ch, "\xe2\x94\x8c");
    EXPECT_EQ(frame[54].fg, black);
    EXPECT_EQ(frame[54].bg, grey);

    // Keys as tmux sends them for its terminal type, and the codes shown.
    struct Key {
        std::vector<std::string> send;
        const char* name;
        const char* code;
        const char* bytes;
        bool literal = false;
    };
    const std::vector<std::vector<Key>> batches = {
        {{{"a"}, "'a'", "97", "97"},
         {{"Enter"}, "Enter", "13", "13"},
         {{"Tab"}, "Tab", "9", "9"},
         {{"BSpace"}, "Backspace", "8", "8"},
         {{"C-c"}, "Ctrl+C", "3", "3"},
         {{"\xc2\xa3"}, "'\xc2\xa3'", "156", "156", true},
         {{"Up"}, "Up", "328", "0 72"},
         {{"Down"}, "Down", "336", "0 80"},
         {{"Left"}, "Left", "331", "0 75"},
         {{"Right"}, "Right", "333", "0 77"},
         {{"Home"}, "Home", "327", "0 71"},
         {{"End"}, "End", "335", "0 79"}},
        {{{"PageUp"}, "PgUp", "329", "0 73"},
         {{"PageDown"}, "PgDn", "337", "0 81"},
         {{"IC"}, "Ins", "338", "0 82"},
         {{"DC"}, "Del", "339", "0 83"},
         {{"F1"}, "F1", "315", "0 59"},
         {{"F5"}, "F5", "319", "0 63"},
         {{"F9"}, "F9", "323", "0 67"},
         {{"S-F1"}, "Shift+F1", "340", "0 84"},
         {{"S-F10"}, "Shift+F10", "349", "0 93"},
         {{"C-F1"}, "Ctrl+F1", "350", "0 94"},
         {{"C-F10"}, "Ctrl+F10", "359", "0 103"},
         {{"M-F1"}, "Alt+F1", "360", "0 104"}},
        {{{"M-F10"}, "Alt+F10", "369", "0 113"},
         {{"C-Left"}, "Ctrl+Left", "371", "0 115"},
         {{"C-Right"}, "Ctrl+Right", "372", "0 116"},
         {{"C-Home"}, "Ctrl+Home", "375", "0 119"},
         {{"C-End"}, "Ctrl+End", "373", "0 117"},
         {{"C-PageUp"}, "Ctrl+PgUp", "388", "0 132"},
         {{"C-PageDown"}, "Ctrl+PgDn", "374", "0 118"},
         {{"Escape", "x"}, "Alt+X", "301", "0 45"},
         {{"M-q"}, "Alt+Q", "272", "0 16"},
         {{"Escape"}, "Esc", "27", "27"},
         {{"z"}, "'z'", "122", "122"}},
    };
    for (const auto& batch : batches) {
        for (const Key& k : batch) {
            tmux.Keys(k.send, k.literal);
            // One key at a time, so that a lone Esc is seen alone.
            tmux.WaitUntil(
                [&](const std::string& t) {
                    return ShowsEcho(t, "Last key: ", k.name, k.code, k.bytes);
                },
                k.name);
        }
        std::string shown = tmux.Capture();
        for (const Key& k : batch)
            EXPECT_TRUE(ShowsEcho(shown, "\xe2\x95\x91", k.name, k.code, k.bytes)) << k.name;
    }
    tmux.Keys({"F10"});
    ExpectTerminalBack(tmux, dir, "rc=0");
    EXPECT_NE(tmux.Capture().find("screendemo: ended"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, ScreenDemoInTmux,
                         testing::Values("tmux-256color", "screen", "xterm-256color"));

TEST(ScreenDemoInTmuxSignals, SigtermFromOutsideRestoresTheTerminal) {
    Tmux tmux;
    ASSERT_TRUE(tmux.ok());
    testsupport::ScratchDir dir;
    StartDemo(tmux, dir, "tmux-256color");
    pid_t pid = std::stoi(testsupport::ReadBytes(dir / "pid").value_or("0"));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ExpectTerminalBack(tmux, dir, "rc=143");
}

TEST(ScreenDemoInTmuxSize, SmallWindowShowsAMessageUntilMadeLarger) {
    Tmux tmux;
    ASSERT_TRUE(tmux.ok());
    testsupport::ScratchDir dir;
    StartDemo(tmux, dir, "tmux-256color");
    tmux.Resize(60, 20);
    tmux.WaitFor("at least 80 columns");
    tmux.Keys({"q"});  // typed at the message: not the program's
    tmux.Resize(80, 25);
    tmux.WaitFor("Waiting for a key");
    tmux.Keys({"w"});
    tmux.WaitFor("Last key: 'w'");
    EXPECT_EQ(tmux.Capture().find("'q'"), std::string::npos);
    tmux.Keys({"Escape"});
    tmux.WaitFor("Last key: Esc");
    tmux.Keys({"Escape"});
    ExpectTerminalBack(tmux, dir, "rc=0");
}

// The demo screen from the headless console of a scripted run: a text dump
// to check, and a picture for people (kept under the build directory).
TEST(ScreenDemoHeadless, ScriptedRunSavesTheScreen) {
    ASSERT_EQ(access(kDemo.c_str(), X_OK), 0) << kDemo << " not built";
    testsupport::ScratchDir dir;
    const std::string keys = "SUITE_CONSOLE_KEYS=a\xc2\xa3{Up}{F1}{Ctrl+C}{Alt+X}{Shift+F10}{F10}";
    const std::string dump = dir / "demo.txt";
    EXPECT_EQ(RunProgram({kDemo}, nullptr,
                         {"SUITE_CONSOLE=headless", keys, "SUITE_CONSOLE_DUMP=" + dump}),
              0);
    std::string text = testsupport::ReadBytes(dump).value_or("");
    EXPECT_NE(text.find(" 5|  \xe2\x95\x94\xe2\x95\x90"), std::string::npos);
    for (const auto& [name, code, bytes] :
         std::vector<std::tuple<const char*, const char*, const char*>>{
             {"'\xc2\xa3'", "156", "156"},
             {"Up", "328", "0 72"},
             {"Ctrl+C", "3", "3"},
             {"Shift+F10", "349", "0 93"},
             {"F10", "324", "0 68"}})
        EXPECT_TRUE(ShowsEcho(text, "\xe2\x95\x91", name, code, bytes)) << name;

    std::string pictures = SUITE_BIN "/../screenshots";
    mkdir(pictures.c_str(), 0755);
    const std::string png = pictures + "/screendemo.png";
    unlink(png.c_str());
    EXPECT_EQ(
        RunProgram({kDemo}, nullptr, {"SUITE_CONSOLE=headless", keys, "SUITE_CONSOLE_DUMP=" + png}),
        0);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << png;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 400u);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
        return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    auto colour = [](int pc) {
        uint8_t c[3];
        host::PcColour(pc, c);
        return std::vector<uint8_t>{c[0], c[1], c[2]};
    };
    // Backdrop blue at the top-left; the double frame's top line, crossing
    // the middle of its row 5 cells, bright white; the sample window grey.
    EXPECT_EQ(pixel(1, 1), colour(1));
    int white = 0;
    for (int y = 4 * 16; y < 5 * 16; ++y) white += pixel(10 * 8 + 4, y) == colour(15);
    EXPECT_EQ(white, 2) << "two lines of the double frame";
    EXPECT_EQ(pixel(60 * 8 + 1, 12 * 16 + 1), colour(7));
}

}  // namespace
