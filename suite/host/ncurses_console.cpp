#include "suite/host/ncurses_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "suite/host/clock.h"
#include "suite/host/console.h"
#include "suite/host/terminal_restore.h"
#include "suite/render/cp437.h"

namespace host {
namespace {

// What a signal handler needs to put the terminal back; set while the
// console holds the terminal. Only async-signal-safe calls use it.
volatile sig_atomic_t onScreen = 0;
int restoreFd = -1;
int modesFd = -1;
char restoreBytes[512];
size_t restoreLength = 0;
termios shellModes;
bool haveShellModes = false;

void PutTerminalBack() {
    if (!onScreen) return;
    onScreen = 0;
    size_t done = 0;
    while (done < restoreLength) {
        ssize_t n = write(restoreFd, restoreBytes + done, restoreLength - done);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (haveShellModes) tcsetattr(modesFd, TCSANOW, &shellModes);
}

// A terminfo string capability, or "" when the terminal lacks it.
std::string Capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

// ncursesw writes wide characters in the locale's encoding; the glyphs of
// the PC character set need UTF-8. The console's start-up has refused a
// locale of another character set unless the settings say that the
// terminal takes UTF-8 all the same.
void UseUtf8Locale() {
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
}

// xterm's metaSendsEscape mode: saved and set at the start, put back as it
// was at the end (XTSAVE, XTRESTORE).
constexpr char kAltAsEscape[] = "\033[?1036s\033[?1036h";
constexpr char kAltPutBack[] = "\033[?1036r";

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::unique_ptr<NcursesConsole> NcursesConsole::Open(const TerminalOptions& options,
                                                     std::string* error) {
    if (!isatty(options.outputFd) || !isatty(options.inputFd)) {
        *error = "standard input and output must be a terminal";
        return nullptr;
    }
    const char* term = options.term ? options.term : std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        *error = "TERM is not set";
        return nullptr;
    }
    UseUtf8Locale();
    std::unique_ptr<NcursesConsole> c(new NcursesConsole);
    c->options_ = options;
    c->haveSavedModes_ = tcgetattr(options.inputFd, &c->savedModes_) == 0;
    // The console's own copies of the terminal are closed when another
    // program replaces this one: it opens its own, and copies left behind
    // would pile up with every hand-over.
    c->out_ = fdopen(fcntl(options.outputFd, F_DUPFD_CLOEXEC, 0), "w");
    c->in_ = fdopen(fcntl(options.inputFd, F_DUPFD_CLOEXEC, 0), "r");
    if (!c->out_ || !c->in_) {
        *error = "cannot open the terminal";
        return nullptr;
    }
    const ColourPlan plan =
        PlanColours(term, options.colours, options.claims, &InstalledTerminfoColours);
    c->term_ = plan.term;
    c->screen_ = newterm(plan.term.c_str(), c->out_, c->in_);
    if (c->screen_ == nullptr && plan.term != term) {
        c->term_ = term;
        c->screen_ = newterm(term, c->out_, c->in_);
    }
    if (c->screen_ == nullptr) {
        *error = std::string("unknown terminal type ") + term;
        return nullptr;
    }
    set_term(c->screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    c->SetUpColours(plan.depth);
    c->linuxConsole_ = std::strncmp(term, "linux", 5) == 0;
    c->xtermLike_ = std::strncmp(term, "xterm", 5) == 0;
    c->decoder_.SetLinuxConsole(c->linuxConsole_);
    c->cursorStyle_ = Capability("Ss");
    c->cursorReset_ = Capability("Se");
    if (c->cursorStyle_.empty() && std::strncmp(term, "xterm", 5) == 0) {
        // Every xterm of today knows the cursor style sequence even where
        // the terminfo entry leaves it out.
        c->cursorStyle_ = "\033[%p1%d q";
        c->cursorReset_ = "\033[0 q";
    }

    std::string restore = Capability("sgr0") + Capability("cnorm") + c->cursorReset_;
    if (c->xtermLike_) restore += kAltPutBack;
    std::string leave = Capability("rmcup");
    if (leave.empty()) {
        const char* bottom = tiparm(Capability("cup").c_str(), LINES - 1, 0);
        if (bottom) restore += bottom;
        restore += "\r\n";
    }
    restore += leave;
    if (c->linuxConsole_) restore += "\033[10]\033[11]";
    if (restore.size() < sizeof restoreBytes) {
        std::memcpy(restoreBytes, restore.data(), restore.size());
        restoreLength = restore.size();
    }
    restoreFd = options.outputFd;
    modesFd = options.inputFd;
    shellModes = c->savedModes_;
    haveShellModes = c->haveSavedModes_;
    if (options.catchSignals) InstallTerminalRestore(&PutTerminalBack);
    c->active_ = true;
    onScreen = 1;
    if (c->xtermLike_) c->WriteRaw(kAltAsEscape);
    return c;
}

NcursesConsole::~NcursesConsole() {
    Restore();
    if (screen_) {
        if (options_.catchSignals) RemoveTerminalRestore();
        delscreen(screen_);
    }
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
}

void NcursesConsole::SetUpColours(ColourDepth wanted) {
    depth_ = ColourDepth::None;
    if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 16) {
        // What the entry opened really gives, should it fall short of the plan.
        const ColourDepth own = COLORS >= 16 ? ColourDepth::Sixteen : ColourDepth::Eight;
        if (wanted == ColourDepth::Direct && COLORS >= (1 << 24))
            depth_ = ColourDepth::Direct;
        else if (wanted == ColourDepth::Cube && COLORS >= 256)
            depth_ = ColourDepth::Cube;
        else if (wanted == ColourDepth::Eight)
            depth_ = ColourDepth::Eight;
        else
            depth_ = own;
    }
    for (int a = 0; a < 256; ++a) {
        pairs_[a] = -1;  // given a colour pair when first drawn
        attrs_[a] = (a & 0x80) ? A_BLINK : A_NORMAL;
    }
    for (auto& row : pairOf_)
        for (short& p : row) p = 0;
    nextPair_ = 1;
}

// The curses attributes and colour pair of a PC attribute byte. Colour pairs
// are made as attributes first appear, so that terminals with few pairs
// still serve the handful of attributes a program uses.
void NcursesConsole::Style(uint8_t a, unsigned* attrs, short* pair, bool* blank) {
    const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    *blank = false;
    if (depth_ == ColourDepth::None) {
        unsigned m = (a & 0x80) ? A_BLINK : A_NORMAL;
        if ((fg & 7) == 0 && bg == 0) *blank = true;  // non-display
        if (bg == 7 || (bg != 0 && (fg & 7) == 0)) m |= A_REVERSE;
        if ((fg & 7) == 1 && bg == 0) m |= A_UNDERLINE;
        if (fg & 8) m |= A_BOLD;
        *attrs = m;
        *pair = 0;
        return;
    }
    if (pairs_[a] < 0) {
        // On eight colours a bright foreground is its dark colour in bold.
        const bool eight = depth_ == ColourDepth::Eight;
        if (eight && (fg & 8)) attrs_[a] |= A_BOLD;
        const int shownFg = eight ? fg & 7 : fg;
        short& p = pairOf_[shownFg][bg];
        if (p == 0 && nextPair_ < COLOR_PAIRS &&
            init_extended_pair(nextPair_, TerminalColourNumber(shownFg, depth_),
                               TerminalColourNumber(bg, depth_)) == OK)
            p = nextPair_++;
        pairs_[a] = p;
    }
    *attrs = attrs_[a];
    *pair = pairs_[a];
}

void NcursesConsole::WriteRaw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(options_.outputFd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<size_t>(n);
    }
}

void NcursesConsole::Resume() {
    // After Restore (a start of another program that failed): the next
    // update takes the terminal again and repaints everything.
    reset_prog_mode();
    if (xtermLike_) WriteRaw(kAltAsEscape);
    clearok(curscr, TRUE);
    shownValid_ = false;
    shownShape_ = -1;
    active_ = true;
    onScreen = 1;
    shownRows_ = 0;
}

// The size is asked of the terminal at each refresh (one cheap system
// call), so a change is never missed, whenever and however it happened.
void NcursesConsole::CheckSize() {
    winsize ws;
    if (ioctl(options_.outputFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        ws.ws_row = static_cast<unsigned short>(LINES);
        ws.ws_col = static_cast<unsigned short>(COLS);
    }
    if (ws.ws_row != shownRows_ || ws.ws_col != shownColumns_) {
        shownRows_ = ws.ws_row;
        shownColumns_ = ws.ws_col;
        if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
        clearok(curscr, TRUE);
        shownValid_ = false;
        shownShape_ = -1;
        smallShown_ = false;
    }
    const bool wasSmall = tooSmall_;
    tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
    if (tooSmall_ && !smallShown_) ShowTooSmall();
    if (wasSmall && !tooSmall_) {
        // Keys typed at the message, still waiting, were not meant for the
        // program's screen, which the user could not see.
        ReadInput();
        while (decoder_.Next() >= 0) {
        }
    }
}

void NcursesConsole::ShowTooSmall() {
    smallShown_ = true;
    shownValid_ = false;
    shownShape_ = -1;
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    char text[200];
    std::snprintf(text, sizeof text,
                  "This program needs a terminal of at least 80 columns and 25 rows; this one "
                  "has %d columns and %d rows. Please make it larger to go on.",
                  COLS, LINES);
    // Word-wrapped to the width there is.
    int row = 0, col = 0;
    const char* p = text;
    while (*p && row < LINES) {
        const char* word = p;
        while (*p && *p != ' ') ++p;
        int len = static_cast<int>(p - word);
        if (col > 0 && col + len > COLS) {
            ++row;
            col = 0;
        }
        if (row >= LINES) break;
        mvwaddnstr(stdscr, row, col, word, len < COLS ? len : COLS);
        col += len + 1;
        while (*p == ' ') ++p;
    }
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

void NcursesConsole::DrawCell(int column, int row, uint8_t character, uint8_t attribute) {
    unsigned attrs;
    short pair;
    bool blank;
    Style(attribute, &attrs, &pair, &blank);
    wchar_t text[2] = {static_cast<wchar_t>(blank ? U' ' : Cp437ToUnicode(character)), 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    // add_wchnstr neither moves the cursor nor wraps, so the bottom-right
    // cell is written like any other.
    mvwadd_wchnstr(stdscr, row, column, &cell, 1);
}

void NcursesConsole::Present(const uint8_t* cells, int column, int row, int shape) {
    if (!screen_) return;
    set_term(screen_);
    if (!active_) Resume();
    CheckSize();
    if (tooSmall_) return;
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            int i = (r * kScreenColumns + c) * 2;
            if (shownValid_ && cells[i] == shown_[i] && cells[i + 1] == shown_[i + 1]) continue;
            DrawCell(c, r, cells[i], cells[i + 1]);
            shown_[i] = cells[i];
            shown_[i + 1] = cells[i + 1];
        }
    }
    shownValid_ = true;
    int r = row < 0 ? 0 : row >= kScreenRows ? kScreenRows - 1 : row;
    int c = column < 0 ? 0 : column >= kScreenColumns ? kScreenColumns - 1 : column;
    wmove(stdscr, r, c);
    wnoutrefresh(stdscr);
    doupdate();
    if (shape != shownShape_) {
        shownShape_ = shape;
        if (shape == kCursorHidden) {
            curs_set(0);
        } else if (!cursorStyle_.empty()) {
            curs_set(1);
            // Blinking block (1) or blinking underline (3), as on the PC.
            const char* style = tiparm(cursorStyle_.c_str(), shape == kCursorUnderline ? 3 : 1);
            if (style) WriteRaw(style);
        } else {
            curs_set(shape == kCursorUnderline ? 1 : 2);
        }
    }
}

void NcursesConsole::ReadInput() {
    for (;;) {
        pollfd p{options_.inputFd, POLLIN, 0};
        int n = poll(&p, 1, 0);
        if (n <= 0) return;
        uint8_t buffer[256];
        ssize_t got = read(options_.inputFd, buffer, sizeof buffer);
        if (got > 0) {
            decoder_.Feed(buffer, static_cast<int>(got));
            lastInputMs_ = MonotonicMs();
            if (got < static_cast<ssize_t>(sizeof buffer)) return;
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // The terminal is gone (hang-up): end as on SIGHUP.
        if (!inputGone_) {
            inputGone_ = true;
            if (options_.catchSignals) raise(SIGHUP);
        }
        return;
    }
}

int NcursesConsole::PollByte() {
    if (inputGone_) return -1;
    ReadInput();
    if (decoder_.Pending() && MonotonicMs() - lastInputMs_ >= options_.escapeDelayMs)
        decoder_.Timeout();
    if (tooSmall_) {
        // Keys typed at the message are not meant for the program.
        while (decoder_.Next() >= 0) {
        }
        return -1;
    }
    return decoder_.Next();
}

bool NcursesConsole::DrawsSixel() {
    if (sixel_ >= 0) return sixel_ == 1;
    if (!screen_ || !active_ || inputGone_) return false;
    decoder_.TakeAttributesReply();  // an earlier, unasked one does not count
    WriteRaw("\033[c");
    const long long until = MonotonicMs() + options_.attributesWaitMs;
    for (;;) {
        ReadInput();
        const int reply = decoder_.TakeAttributesReply();
        if (reply >= 0) {
            sixel_ = reply;
            break;
        }
        const long long left = until - MonotonicMs();
        if (left <= 0 || inputGone_) {
            sixel_ = 0;  // no answer: a reply that comes late is dropped as no key
            break;
        }
        pollfd p{options_.inputFd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    return sixel_ == 1;
}

void NcursesConsole::Tone(int hertz, int milliseconds) {
    if (hertz <= 0 || milliseconds <= 0 || !active_) return;
    if (linuxConsole_) {
        char text[48];
        std::snprintf(text, sizeof text, "\033[10;%d]\033[11;%d]\a", hertz, milliseconds);
        WriteRaw(text);
    } else {
        WriteRaw("\a");
    }
    SleepMs(milliseconds);
}

void NcursesConsole::Restore() {
    if (!active_ || !screen_) return;
    active_ = false;
    onScreen = 0;
    set_term(screen_);
    endwin();
    if (!cursorReset_.empty()) WriteRaw(cursorReset_);
    if (xtermLike_) WriteRaw(kAltPutBack);
    if (linuxConsole_) WriteRaw("\033[10]\033[11]");
    if (haveSavedModes_) tcsetattr(options_.inputFd, TCSADRAIN, &savedModes_);
}

}  // namespace host
