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
#include "suite/host/host_messages.h"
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
    using namespace host_messages;
    if (!isatty(STDIN_FILENO)) return std::string(kInputNotTerminal) + kRunHeadless;
    if (!isatty(STDOUT_FILENO)) return std::string(kOutputNotTerminal) + kRunHeadless;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return kNoTermType;
    TERMINAL* before = cur_term;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK) {
        set_curterm(before);
        return std::string(kTermType) + term + kTermUnknown;
    }
    const bool addressing = HasCursorAddressing();
    del_curterm(set_curterm(before));
    if (!addressing) return std::string(kTermType) + term + kTermNoCursor;
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return "";
    if (!OnSetting("console.utf8", "off"))
        return std::string(kCharacterSet) + (codeset ? codeset : "unknown") + kNotUtf8;
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr && setlocale(LC_CTYPE, "en_US.UTF-8") == nullptr)
        return kNoUtf8Locale;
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
        if (!in) std::fprintf(stderr, host_messages::kKeyFileUnreadable, file.c_str());
        script += text.str();
    }
    if (console->PushKeys(script) != 0) std::fputs(host_messages::kUnknownKey, stderr);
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
    if (!console) *refusal = host_messages::kCannotUseTerminal + error;
    return console;
}

}  // namespace host
