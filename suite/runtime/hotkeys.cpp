// Home restarts the program, End leaves to the main office program, the
// program's own hot-keys (the printer's F4 and Shift-F10) come from its
// registrations; and the idle program of the main office program.
#include "suite/runtime/hotkeys.h"

#include <cstring>

#include "suite/host/clock.h"
#include "suite/render/keycodes.h"
#include "suite/runtime/chaining.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/runtime/library_build.h"

namespace {

constexpr long kIdleSeconds = 300;
const char* const kNoArguments[] = {nullptr};
const char* const kRestartArguments[] = {"Y", nullptr};

bool ProgramIs(const char* name) {
    return std::strcmp(CurrentProgram, name) == 0;
}

// "OVD" and "NOABORT" keep their files open on Home and never leave on End.
bool AbortBarred() {
    return ProgramIs("OVD") || ProgramIs("NOABORT");
}

bool HasPrefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The program End hands control to, or nullptr for none.
const char* EndTarget() {
    if (!IsTarbenLibrary()) return "OVARDO.EXE";
    switch (HandBackMode) {
        case 0:
            return "OVARDO.EXE";
        case 1:
            return "PIVO.EXE";
        default:
            return nullptr;
    }
}

constexpr KeyEvent kEscKey = {0, host::kEsc};
constexpr KeyEvent kF1Key = {1, kScanF1};

struct HotKey {
    uint8_t scan;
    HotKeyHandler handler;
};
constexpr int kMaxHotKeys = 8;
HotKey hotKeys[kMaxHotKeys] = {};
int hotKeyCount = 0;

}  // namespace

int RegisterHotKey(uint8_t scan, HotKeyHandler handler) {
    int at = 0;
    while (at < hotKeyCount && hotKeys[at].scan != scan) ++at;
    if (handler == nullptr) {
        if (at == hotKeyCount) return 0;
        for (int i = at + 1; i < hotKeyCount; ++i) hotKeys[i - 1] = hotKeys[i];
        --hotKeyCount;
        return 0;
    }
    if (at == hotKeyCount) {
        if (hotKeyCount == kMaxHotKeys) return 1;
        ++hotKeyCount;
    }
    hotKeys[at] = {scan, handler};
    return 0;
}

long RunSeconds() {
    // Ticks come at 18.2 a second; whole seconds, truncated.
    return static_cast<long>(static_cast<uint64_t>(host::Ticks()) * 10 / 182);
}

bool InMainOfficeProgram() {
    return ProgramIs("OVARDO") || (IsTarbenLibrary() && ProgramIs("PIVO"));
}

void RunIdleCheck() {
    if (Config.DisplayType <= 2 || RunSeconds() < kIdleSeconds) return;
    const char* code = Config.InstallationCode;
    if (IsTarbenLibrary()) {
        if (HasPrefix(code, "KTU")) StartProgram("BROVE.EXE", kNoArguments);
        return;
    }
    // Each start replaces the program when it succeeds; a failed one falls
    // through to the next.
    if (HasPrefix(code, "PEV")) StartProgram("PEVL.EXE", kNoArguments);
    if (HasPrefix(code, "KTU")) StartProgram("BROVE.EXE", kNoArguments);
    StartProgram("CORVA.EXE", kNoArguments);
}

bool ApplyHotKeys() {
    if (IsExtendedKey(LastKey, kScanHome)) {
        if (!AbortBarred()) AbortCleanUp();
        StartProgram(CurrentProgram, kRestartArguments);
    }
    if (IsExtendedKey(LastKey, kScanEnd) && !AbortBarred()) {
        AbortCleanUp();
        if (const char* target = EndTarget()) StartProgram(target, kNoArguments);
    }
    for (int i = 0; i < hotKeyCount; ++i)
        if (IsExtendedKey(LastKey, hotKeys[i].scan)) hotKeys[i].handler();
    if (SwapF1Esc == 1) {
        if (IsExtendedKey(LastKey, kScanF1)) {
            LastKey = kEscKey;
            return true;
        }
        if (IsCharKey(LastKey, 27)) {
            LastKey = kF1Key;
            return true;
        }
    }
    return false;
}
