// The terminal console's opening and closing: the terminal taken over
// (terminfo entry, raw modes, the cursor and Alt sequences), the bytes the
// signal handlers send to put it back, giving it back and taking it again.
// Colours, size, output and input are in ncurses_colours.cpp,
// ncurses_resize.cpp, ncurses_output.cpp and ncurses_input.cpp.
#include "suite/host/ncurses_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "suite/host/terminal_restore.h"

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
