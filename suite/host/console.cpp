// Choosing the console a run gets from the settings: the terminal (after
// checking that it can work there, else the reason it is refused) or the
// headless console with its key script, idle limit and screen dump.
#include "suite/host/console.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "suite/host/headless_console.h"
#include "suite/host/ncurses_console.h"
#include "suite/host/process.h"
#include "suite/host/settings.h"

namespace host {
namespace {

// Only a run that asks for it is headless: a run without a terminal is
// refused, not quietly given a console nobody sees.
bool WantsTerminal() {
    return Setting("console", "auto") != "headless";
}

int IntSetting(const char* key, int fallback) {
    std::string v = Setting(key, "");
    if (v.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (*end != '\0' || n < 0 || n > 3600000) return fallback;
    return static_cast<int>(n);
}

bool OnSetting(const char* key, const char* fallback = "on") {
    std::string v = Setting(key, fallback);
    return !(v == "off" || v == "no" || v == "false" || v == "0");
}

bool HasCursorAddressing() {
    const char* cup = tigetstr("cup");
    return cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';
}

// Why this run cannot have the terminal console, or "" when it can: no
// terminal, a terminal type that cannot place the cursor, or a locale whose
// character set has no room for the PC characters. Nothing is sent to the
// terminal.
std::string TerminalRefusal() {
    const char* headless = "(for a run without a terminal set console = headless)";
    if (!isatty(STDIN_FILENO))
        return std::string("needs a terminal, and standard input is not one ") + headless;
    if (!isatty(STDOUT_FILENO))
        return std::string("needs a terminal, and standard output is not one ") + headless;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return "needs a terminal type, and TERM is not set";
    TERMINAL* before = cur_term;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK) {
        set_curterm(before);
        return std::string("the terminal type TERM=") + term + " is unknown (no terminfo entry)";
    }
    const bool addressing = HasCursorAddressing();
    del_curterm(set_curterm(before));
    if (!addressing)
        return std::string("the terminal type TERM=") + term +
               " cannot place the cursor; a terminal with cursor addressing is needed "
               "(such as xterm or linux)";
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return "";
    if (!OnSetting("console.utf8", "off"))
        return std::string("the locale's character set is ") + (codeset ? codeset : "unknown") +
               ", not UTF-8, so the PC characters cannot be shown: run in a UTF-8 locale "
               "(such as LANG=C.UTF-8), or set console.utf8 = on if the terminal takes UTF-8";
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr && setlocale(LC_CTYPE, "en_US.UTF-8") == nullptr)
        return "console.utf8 is on, but no UTF-8 locale (C.UTF-8) is installed";
    return "";
}

// What the environment says of the terminal besides TERM.
TerminalClaims EnvironmentClaims() {
    TerminalClaims claims;
    if (const char* v = std::getenv("COLORTERM")) claims.colorTerm = v;
    if (const char* v = std::getenv("XTERM_VERSION")) claims.xtermVersion = v;
    return claims;
}

void RestoreAtExit() {
    RestoreConsole();
}

std::unique_ptr<Console> OpenHeadless() {
    auto console = std::make_unique<HeadlessConsole>();
    console->colour = OnSetting("console.colour");
    console->idleExitMs = IntSetting("console.idle", 5000);
    console->dumpPath = Setting("console.dump", "");
    std::string script = Setting("console.keys", "");
    std::string file = Setting("console.keyfile", "");
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in)
            std::fprintf(stderr, "headless console: cannot read the key file %s\n", file.c_str());
        script += text.str();
    }
    if (console->PushKeys(script) != 0)
        std::fprintf(stderr,
                     "headless console: the key script has an unknown key; no keys typed\n");
    return console;
}

}  // namespace

bool TerminalHasColour() {
    if (!isatty(STDOUT_FILENO) || std::getenv("TERM") == nullptr) return false;
    TERMINAL* before = cur_term;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        set_curterm(before);
        return false;
    }
    int colours = tigetnum("colors");
    TERMINAL* probe = set_curterm(before);
    del_curterm(probe);
    return colours >= 8;
}

bool DefaultConsoleHasColour() {
    return WantsTerminal() ? TerminalHasColour() : OnSetting("console.colour");
}

std::unique_ptr<Console> OpenDefaultConsole(std::string* refusal) {
    // The settings are read before the exit handler is registered, so that
    // they outlive it.
    const bool terminal = WantsTerminal();
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        SetHandOverHook(&RestoreConsole);
        std::atexit(&RestoreAtExit);
    }
    if (!terminal) return OpenHeadless();
    *refusal = TerminalRefusal();
    if (!refusal->empty()) return nullptr;
    TerminalOptions options;
    options.escapeDelayMs = IntSetting("console.escdelay", 100);
    options.colours = ParseColourChoice(Setting("console.colours", "auto"));
    options.claims = EnvironmentClaims();
    std::string error;
    std::unique_ptr<NcursesConsole> console = NcursesConsole::Open(options, &error);
    if (!console) *refusal = "cannot use the terminal: " + error;
    return console;
}

}  // namespace host
