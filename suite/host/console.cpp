#include "suite/host/console.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "suite/host/headless_console.h"
#include "suite/host/ncurses_console.h"
#include "suite/host/process.h"
#include "suite/host/settings.h"

namespace host {
namespace {

bool WantsTerminal() {
    std::string kind = Setting("console", "auto");
    if (kind == "headless") return false;
    if (kind == "terminal") return true;
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

int IntSetting(const char* key, int fallback) {
    std::string v = Setting(key, "");
    if (v.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (*end != '\0' || n < 0 || n > 3600000) return fallback;
    return static_cast<int>(n);
}

bool OnSetting(const char* key) {
    std::string v = Setting(key, "on");
    return !(v == "off" || v == "no" || v == "false" || v == "0");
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

std::unique_ptr<Console> OpenDefaultConsole() {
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
    TerminalOptions options;
    options.escapeDelayMs = IntSetting("console.escdelay", 100);
    std::string error;
    std::unique_ptr<NcursesConsole> console = NcursesConsole::Open(options, &error);
    if (!console) {
        std::fprintf(stderr, "Cannot use the terminal: %s\n", error.c_str());
        std::exit(1);
    }
    return console;
}

}  // namespace host
