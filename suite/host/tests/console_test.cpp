// The terminal console driven over a pseudo-terminal: what it sends (glyphs,
// colours for each kind of terminal, the Alt mode), how it reads keys, the
// sixel question, the size check and putting the terminal back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "suite/host/clock.h"
#include "suite/host/ncurses_console.h"
#include "suite/host/screenshot.h"
#include "suite/host/terminal_colours.h"

namespace {

class Pty {
  public:
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        Resize(25, 80);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    void Resize(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master, TIOCSWINSZ, &ws);
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Waits (at most two seconds) until bytes typed are there to be read on
    // the console's side: the handshake before a read that must find them.
    bool Arrived() const {
        pollfd p{slave, POLLIN, 0};
        return poll(&p, 1, 2000) == 1 && (p.revents & POLLIN);
    }
    // What the console has sent so far: the test writes a mark on the
    // console's side after it (the terminal keeps the order of what is
    // written there) and reads up to the mark. The mark goes through a
    // descriptor of its own that never blocks, so that a full terminal is
    // read from until it takes the mark; the time limit only ends a hang.
    std::string Output() {
        const std::string mark = "\x1b_end of output\x1b\\";  // a string terminals ignore
        const int tail = open(ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        std::string out;
        std::size_t sent = 0;
        const long long until = host::MonotonicMs() + 5000;
        while (tail >= 0 && host::MonotonicMs() < until) {
            if (sent < mark.size()) {
                const ssize_t n = write(tail, mark.data() + sent, mark.size() - sent);
                if (n > 0) sent += static_cast<size_t>(n);
            }
            const std::size_t at = sent == mark.size() ? out.find(mark) : std::string::npos;
            if (at != std::string::npos) {
                close(tail);
                return out.substr(0, at);
            }
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, sent < mark.size() ? 1 : 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, static_cast<size_t>(n));
        }
        if (tail >= 0) close(tail);
        return out + "(the end of the output never came)";
    }
    int master = -1, slave = -1;
};

struct Screen {
    uint8_t cells[host::kTextMemorySize];
    Screen() {
        for (int i = 0; i < host::kTextMemorySize; i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
    }
    void Put(int column, int row, const char* text, uint8_t attr) {
        for (int i = 0; text[i]; ++i) {
            cells[(row * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
            cells[(row * 80 + column + i) * 2 + 1] = attr;
        }
    }
};

// Wide enough that a loaded machine does not end a split sequence early.
constexpr long kEscapeDelayMs = 300;

std::unique_ptr<host::NcursesConsole> OpenOn(const Pty& pty, const char* term,
                                             host::ColourChoice colours = host::ColourChoice::Auto,
                                             const host::TerminalClaims& claims = {},
                                             int attributesWaitMs = 500) {
    host::TerminalOptions options;
    options.colours = colours;
    options.claims = claims;
    options.attributesWaitMs = attributesWaitMs;
    options.inputFd = pty.slave;
    options.outputFd = pty.slave;
    options.term = term;
    options.catchSignals = false;
    options.escapeDelayMs = kEscapeDelayMs;
    std::string error;
    auto console = host::NcursesConsole::Open(options, &error);
    EXPECT_NE(console, nullptr) << error;
    return console;
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The next keys, as a key code list (0 + scan -> 256 + scan): polls until
// count keys have come or two seconds have passed, so that a loaded machine
// that delivers the typed bytes late still gives the whole list.
std::vector<int> Keys(host::Console& console, std::size_t count = 1) {
    std::vector<int> keys;
    const long long until = host::MonotonicMs() + 2000;
    for (;;) {
        const int b = console.PollByte();
        if (b >= 0) {
            keys.push_back(b == 0 ? 256 + console.PollByte() : b);
            continue;
        }
        // Anything more than was asked for is read too and shows as a wrong list.
        if (keys.size() >= count || host::MonotonicMs() >= until) return keys;
        usleep(1000);
    }
}

TEST(TerminalConsole, SendsGlyphsColoursAndOnlyChangedCells) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    auto console = OpenOn(pty, "xterm-256color", host::ColourChoice::Terminal);
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->HasColour());
    Screen s;
    s.Put(0, 0, "\xc9\xcd\xcd\xbb", 0x1F);
    s.Put(0, 1, "\x9c\x18\x19\x12\x01\x7f", 0x4E);
    console->Present(s.cells, 0, 2, host::kCursorUnderline);
    std::string first = pty.Output();
    EXPECT_TRUE(Contains(first, "\x1b[?1049h")) << "alternate screen";
    EXPECT_TRUE(Contains(first, "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97"));
    EXPECT_TRUE(
        Contains(first, "\xc2\xa3\xe2\x86\x91\xe2\x86\x93\xe2\x86\x95\xe2\x98\xba\xe2\x8c\x82"));
    EXPECT_TRUE(Contains(first, "\x1b[97m") && Contains(first, "\x1b[44m"))
        << "bright white on blue, the terminal's own colours";
    EXPECT_TRUE(Contains(first, "\x1b[93m") && Contains(first, "\x1b[41m")) << "yellow on red";
    EXPECT_TRUE(Contains(first, "\x1b[3 q")) << "underline cursor";

    console->Present(s.cells, 0, 2, host::kCursorUnderline);
    EXPECT_EQ(pty.Output(), "") << "nothing changed, nothing sent";

    s.Put(40, 12, "7", 0x1F);
    console->Present(s.cells, 0, 2, host::kCursorUnderline);
    std::string update = pty.Output();
    EXPECT_TRUE(Contains(update, "7"));
    EXPECT_LT(update.size(), 64u) << "one changed cell, not the screen";

    console->Present(s.cells, 0, 2, host::kCursorHidden);
    EXPECT_TRUE(Contains(pty.Output(), "\x1b[?25l"));
    console->Present(s.cells, 0, 2, host::kCursorBlock);
    EXPECT_TRUE(Contains(pty.Output(), "\x1b[1 q"));
}

// The sixteen PC colours as each kind of terminal is sent them: bright white
// on light grey (0x7F, the option questions), yellow on blue (0x1E) and
// light grey on black (0x07).
TEST(TerminalConsole, ColoursAreThePcDisplaysWhereTheTerminalShowsThem) {
    using host::ColourChoice;
    using host::ColourDepth;
    const std::string truecolor = "truecolor";
    struct Case {
        const char* term;
        ColourChoice choice;
        host::TerminalClaims claims;
        ColourDepth depth;
        const char* entry;  // the terminfo entry opened
        // Sequences the screen must hold: 0x7F's foreground and background,
        // 0x1E's, 0x07's background.
        std::vector<std::string> sent;
    } cases[] = {
        {"xterm-256color",
         ColourChoice::Auto,
         {},
         ColourDepth::Cube,
         "xterm-256color",
         {"38;5;231m", "48;5;248m", "38;5;227m", "48;5;19m", "48;5;16m"}},
        {"tmux-256color",
         ColourChoice::Auto,
         {},
         ColourDepth::Cube,
         "tmux-256color",
         {"38;5;231m", "48;5;248m", "48;5;19m"}},
        {"xterm-256color",
         ColourChoice::Auto,
         {truecolor, ""},
         ColourDepth::Direct,
         "xterm-direct",
         {"38:2::255:255:255m", "48:2::170:170:170m", "38:2::255:255:85m", "48:2::0:0:170m",
          "48:2::1:1:1m"}},
        {"xterm-direct",
         ColourChoice::Auto,
         {},
         ColourDepth::Direct,
         "xterm-direct",
         {"38:2::255:255:255m", "48:2::170:170:170m"}},
        // xterm's own entry says eight colours; xterm itself shows 256.
        {"xterm",
         ColourChoice::Auto,
         {"", "XTerm(379)"},
         ColourDepth::Cube,
         "xterm-256color",
         {"38;5;231m", "48;5;248m"}},
        {"xterm",
         ColourChoice::Pc,
         {},
         ColourDepth::Cube,
         "xterm-256color",
         {"38;5;231m", "48;5;248m"}},
        // Elsewhere the terminal's own colours, bright as bold on eight.
        {"xterm",
         ColourChoice::Auto,
         {},
         ColourDepth::Eight,
         "xterm",
         {"37m", "47m", "33m", "44m"}},
        {"linux",
         ColourChoice::Auto,
         {truecolor, ""},
         ColourDepth::Eight,
         "linux",
         {"37m", "47m", "33m", "44m"}},
        {"xterm-256color",
         ColourChoice::Terminal,
         {truecolor, ""},
         ColourDepth::Sixteen,
         "xterm-256color",
         {"97m", "47m", "93m", "44m"}},
        {"xterm-direct",
         ColourChoice::Terminal,
         {},
         ColourDepth::Sixteen,
         "xterm-256color",
         {"97m", "47m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " choice " + std::to_string(int(c.choice)) +
                     " COLORTERM=" + c.claims.colorTerm +
                     " XTERM_VERSION=" + c.claims.xtermVersion);
        Pty pty;
        auto console = OpenOn(pty, c.term, c.choice, c.claims);
        ASSERT_TRUE(console);
        EXPECT_EQ(console->Colours(), c.depth);
        EXPECT_EQ(console->TerminalType(), c.entry);
        Screen s;
        s.Put(10, 15, "Whilst", 0x7F);
        s.Put(0, 0, "Title", 0x1E);
        console->Present(s.cells, 0, 0, host::kCursorUnderline);
        const std::string out = pty.Output();
        for (const std::string& sequence : c.sent) EXPECT_TRUE(Contains(out, sequence)) << sequence;
        if (c.depth == ColourDepth::Eight)
            EXPECT_TRUE(Contains(out, "\x1b[1m") || Contains(out, ";1m") || Contains(out, "[0;1"))
                << "bright white as bold";
        else
            EXPECT_FALSE(Contains(out, ";1m") || Contains(out, "[1m")) << "no bold for brightness";
    }
}

TEST(TerminalColours, NearestPaletteEntriesAndDirectValues) {
    // The 256-colour entries of all sixteen, in PC order.
    const int cube[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int pc = 0; pc < 16; ++pc) {
        SCOPED_TRACE(pc);
        EXPECT_EQ(host::TerminalColourNumber(pc, host::ColourDepth::Cube), cube[pc]);
        uint8_t rgb[3];
        host::PcColour(pc, rgb);
        const int value = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        EXPECT_EQ(host::TerminalColourNumber(pc, host::ColourDepth::Direct),
                  pc == 0 ? 0x010101 : value);
    }
    EXPECT_EQ(host::TerminalColourNumber(9, host::ColourDepth::Sixteen), 12) << "light blue";
    EXPECT_EQ(host::TerminalColourNumber(9, host::ColourDepth::Eight), 4) << "blue, made bold";
}

// xterm-like terminals send Alt+key as Esc and the key while the program
// runs; the mode is saved first and put back at every end.
TEST(TerminalConsole, AltAsEscapeIsAskedOfXtermAndPutBackAsItWas) {
    Pty pty;
    auto console = OpenOn(pty, "xterm-256color");
    ASSERT_TRUE(console);
    Screen s;
    console->Present(s.cells, 0, 0, host::kCursorUnderline);
    std::string out = pty.Output();
    const size_t save = out.find("\x1b[?1036s"), set = out.find("\x1b[?1036h");
    ASSERT_NE(save, std::string::npos);
    ASSERT_NE(set, std::string::npos);
    EXPECT_LT(save, set) << "saved before it is set";
    pty.Type("\x1bx");
    EXPECT_EQ(Keys(*console), (std::vector<int>{256 + 45})) << "Alt+X";
    console->Restore();
    EXPECT_TRUE(Contains(pty.Output(), "\x1b[?1036r"));
    console->Present(s.cells, 0, 0, host::kCursorUnderline);
    EXPECT_TRUE(Contains(pty.Output(), "\x1b[?1036h")) << "taken again with the terminal";

    Pty other;
    auto tmux = OpenOn(other, "tmux-256color");
    ASSERT_TRUE(tmux);
    tmux->Present(s.cells, 0, 0, host::kCursorUnderline);
    tmux->Restore();
    EXPECT_FALSE(Contains(other.Output(), "1036")) << "only xterm's own mode";
}

// Plays the terminal's side of the device attributes request: waits for
// the request, then types what is given before the reply, then the reply.
std::thread AnswerAttributes(Pty& pty, std::string before, std::string reply) {
    return std::thread([&pty, before, reply] {
        std::string seen;
        while (seen.find("\x1b[c") == std::string::npos) {
            pollfd p{pty.master, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            char buffer[4096];
            ssize_t n = read(pty.master, buffer, sizeof buffer);
            if (n <= 0) return;
            seen.append(buffer, static_cast<size_t>(n));
        }
        pty.Type(before + reply);
    });
}

TEST(TerminalConsole, AsksTheTerminalWhetherItDrawsSixel) {
    struct Case {
        const char* what;
        const char* reply;
        bool sixel;
    } cases[] = {
        {"xterm as a VT340", "\x1b[?63;1;2;3;4;6;8;9;15;16;29c", true},
        {"a terminal of today with sixel", "\x1b[?65;4;6;22c", true},
        {"xterm as a VT420: long reply, no sixel", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false},
        {"tmux", "\x1b[?1;2c", false},
        {"the Linux console, class 6 only", "\x1b[?6c", false},
        {"class 4 is no attribute", "\x1b[?4;6c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        auto console = OpenOn(pty, "xterm-256color");
        ASSERT_TRUE(console);
        Screen s;
        console->Present(s.cells, 0, 0, host::kCursorUnderline);
        pty.Output();
        // A key typed just before the answer stays the program's.
        std::thread terminal = AnswerAttributes(pty, "q", c.reply);
        EXPECT_EQ(console->DrawsSixel(), c.sixel);
        terminal.join();
        EXPECT_EQ(Keys(*console), (std::vector<int>{'q'}));
        EXPECT_EQ(console->DrawsSixel(), c.sixel) << "the answer is kept";
        EXPECT_EQ(pty.Output(), "") << "asked once";
    }
}

TEST(TerminalConsole, ATerminalThatDoesNotAnswerDrawsNoSixel) {
    Pty pty;
    auto console = OpenOn(pty, "xterm-256color", host::ColourChoice::Auto, {}, 50);
    ASSERT_TRUE(console);
    EXPECT_FALSE(console->DrawsSixel());
    EXPECT_TRUE(Contains(pty.Output(), "\x1b[c"));
    pty.Type("\x1b[?4c");  // too late: neither a key nor an answer
    pty.Type("z");
    EXPECT_EQ(Keys(*console), (std::vector<int>{'z'}));
    EXPECT_FALSE(console->DrawsSixel());
}

TEST(TerminalConsole, TerminalWithoutColoursShowsMonochromeAttributes) {
    Pty pty;
    auto console = OpenOn(pty, "vt100");
    ASSERT_TRUE(console);
    EXPECT_FALSE(console->HasColour());
    Screen s;
    s.Put(0, 0, "INV", 0x70);
    s.Put(0, 1, "HI", 0x0F);
    s.Put(0, 2, "UL", 0x01);
    console->Present(s.cells, 0, 0, host::kCursorUnderline);
    std::string out = pty.Output();
    // vt100 combines attributes in one SGR: reverse 7, bold 1, underline 4.
    EXPECT_TRUE(Contains(out, ";7m") || Contains(out, "[7m")) << "reverse video";
    EXPECT_TRUE(Contains(out, ";1m") || Contains(out, "[1m")) << "intensity";
    EXPECT_TRUE(Contains(out, ";4m") || Contains(out, "[4m")) << "underline";
}

TEST(TerminalConsole, ReadsKeysRawAndWholeEvenWhenSplit) {
    Pty pty;
    auto console = OpenOn(pty, "xterm-256color");
    ASSERT_TRUE(console);
    termios modes;
    ASSERT_EQ(tcgetattr(pty.slave, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ISIG | ICANON | ECHO), 0u) << "raw mode";
    EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), 0u);

    EXPECT_EQ(console->PollByte(), -1);
    pty.Type("a\x03\r\x7f\x1b[A\xc2\xa3");
    EXPECT_EQ(Keys(*console, 6), (std::vector<int>{'a', 3, 13, 8, 256 + 72, 156}));

    // A sequence split across reads, well within the escape delay.
    pty.Type("\x1b[1;");
    ASSERT_TRUE(pty.Arrived());
    EXPECT_EQ(console->PollByte(), -1);
    pty.Type("5D");
    EXPECT_EQ(Keys(*console), (std::vector<int>{256 + 115}));

    // A lone Esc becomes the Esc key once the delay has passed, not before.
    const long long typedAt = host::MonotonicMs();
    pty.Type("\x1b");
    ASSERT_TRUE(pty.Arrived());
    EXPECT_EQ(console->PollByte(), -1);
    EXPECT_EQ(Keys(*console), (std::vector<int>{27}));
    EXPECT_GE(host::MonotonicMs() - typedAt, kEscapeDelayMs);
}

// ESC [ 23 ~ is F11 on xterm, but Shift+F1 on the Linux console.
TEST(TerminalConsole, KeysAreReadAsTheTerminalTypeSendsThem) {
    const std::pair<const char*, int> cases[] = {{"xterm-256color", 256 + 133},
                                                 {"linux", 256 + 84}};
    for (const auto& [term, key] : cases) {
        SCOPED_TRACE(term);
        Pty pty;
        auto console = OpenOn(pty, term);
        ASSERT_TRUE(console);
        pty.Type("\x1b[23~");
        EXPECT_EQ(Keys(*console), (std::vector<int>{key}));
    }
}

TEST(TerminalConsole, TooSmallTerminalShowsAMessageAndGoesOnWhenLarger) {
    Pty pty;
    pty.Resize(20, 70);
    auto console = OpenOn(pty, "xterm-256color");
    ASSERT_TRUE(console);
    Screen s;
    s.Put(0, 0, "\xc9\xbb", 0x1F);
    console->Present(s.cells, 0, 0, host::kCursorUnderline);
    std::string out = pty.Output();
    EXPECT_TRUE(console->TooSmall());
    EXPECT_TRUE(Contains(out, "at least 80 columns and 25 rows")) << out;
    EXPECT_FALSE(Contains(out, "\xe2\x95\x94"));
    pty.Type("x");
    ASSERT_TRUE(pty.Arrived());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(console->PollByte(), -1) << "keys typed at the message are not the program's";

    pty.Resize(30, 100);
    console->Present(s.cells, 0, 0, host::kCursorUnderline);
    EXPECT_FALSE(console->TooSmall());
    EXPECT_TRUE(Contains(pty.Output(), "\xe2\x95\x94\xe2\x95\x97")) << "screen drawn again";
    pty.Type("y");
    EXPECT_EQ(Keys(*console), (std::vector<int>{'y'}));
}

TEST(TerminalConsole, RestorePutsTheTerminalBackAndTheNextRefreshTakesItAgain) {
    Pty pty;
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    auto console = OpenOn(pty, "xterm-256color");
    ASSERT_TRUE(console);
    Screen s;
    s.Put(3, 3, "Z", 0x07);
    console->Present(s.cells, 0, 0, host::kCursorHidden);
    pty.Output();
    console->Restore();
    std::string out = pty.Output();
    EXPECT_TRUE(Contains(out, "\x1b[?1049l")) << "alternate screen left";
    EXPECT_TRUE(Contains(out, "\x1b[?25h")) << "the hidden cursor shown again";
    EXPECT_TRUE(Contains(out, "\x1b[2 q")) << "cursor style reset";
    termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    console->Restore();  // twice is harmless
    EXPECT_EQ(pty.Output(), "");

    console->Present(s.cells, 0, 0, host::kCursorUnderline);
    EXPECT_TRUE(Contains(pty.Output(), "Z")) << "whole screen sent again";
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag & ISIG, 0u);
}

// The descriptors open in this process.
std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
    return fds;
}

// A program started in place of this one opens the terminal for itself;
// the console's own copies must not pass to it, or they pile up with every
// hand-over.
TEST(TerminalConsole, ItsCopiesOfTheTerminalAreNotPassedToTheNextProgram) {
    Pty pty;
    const std::vector<int> before = OpenDescriptors();
    auto console = OpenOn(pty, "xterm-256color");
    ASSERT_TRUE(console);
    int added = 0;
    for (int fd : OpenDescriptors()) {
        if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
        ++added;
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
    }
    EXPECT_GT(added, 0) << "the console holds the terminal through its own descriptors";
    EXPECT_EQ(fcntl(pty.slave, F_GETFD) & FD_CLOEXEC, 0) << "the caller's descriptor is untouched";
}

TEST(TerminalConsole, TonesRingTheBellAndSetPitchOnTheLinuxConsole) {
    Pty pty;
    auto console = OpenOn(pty, "linux");
    ASSERT_TRUE(console);
    pty.Output();
    console->Tone(700, 20);
    EXPECT_EQ(pty.Output(), "\x1b[10;700]\x1b[11;20]\a");
    console->Tone(0, 20);  // silence
    EXPECT_EQ(pty.Output(), "");
    Pty xterm;
    auto other = OpenOn(xterm, "xterm-256color");
    ASSERT_TRUE(other);
    xterm.Output();
    other->Tone(500, 1);
    EXPECT_EQ(xterm.Output(), "\a");
}

// A child process holds the terminal; a signal from outside ends it with
// the terminal put back.
TEST(TerminalConsole, SignalsFromOutsideRestoreTheTerminalFirst) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        Pty pty;
        termios before;
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host::TerminalOptions options;
            options.inputFd = pty.slave;
            options.outputFd = pty.slave;
            options.term = "xterm-256color";
            std::string error;
            auto console = host::NcursesConsole::Open(options, &error);
            if (!console) _exit(3);
            Screen s;
            console->Present(s.cells, 0, 0, host::kCursorUnderline);
            if (write(ready[1], "r", 1) != 1) _exit(4);
            for (;;) pause();
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        pty.Output();
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        std::string out = pty.Output();
        EXPECT_TRUE(Contains(out, "\x1b[?1049l")) << "alternate screen left";
        EXPECT_TRUE(Contains(out, "\x1b[?1036r")) << "Alt mode put back";
        termios after;
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
    }
}

}  // namespace
