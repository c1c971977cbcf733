// The terminal console driven over a pseudo-terminal: what it sends, how it
// reads keys, the size check and putting the terminal back.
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
#include <vector>

#include "suite/host/clock.h"
#include "suite/host/ncurses_console.h"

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
    // What the console has sent, once it has been quiet for a moment.
    std::string Output() {
        std::string out;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 30) <= 0) return out;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return out;
            out.append(buffer, static_cast<size_t>(n));
        }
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

std::unique_ptr<host::NcursesConsole> OpenOn(const Pty& pty, const char* term) {
    host::TerminalOptions options;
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
    auto console = OpenOn(pty, "xterm-256color");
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
        << "bright white on blue";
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
    usleep(20000);
    EXPECT_EQ(console->PollByte(), -1);
    pty.Type("5D");
    EXPECT_EQ(Keys(*console), (std::vector<int>{256 + 115}));

    // A lone Esc becomes the Esc key once the delay has passed, not before.
    const long long typedAt = host::MonotonicMs();
    pty.Type("\x1b");
    usleep(20000);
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
    for (int i = 0; i < 100; ++i, usleep(1000))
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
        termios after;
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
    }
}

}  // namespace
