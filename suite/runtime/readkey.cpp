// ReadKey: the one keyboard read of every screen.
#include "suite/host/clock.h"
#include "suite/runtime/dispatcher.h"
#include "suite/runtime/hotkeys.h"
#include "suite/runtime/printer_line.h"
#include "suite/runtime/title.h"
#include "suite/screen/screen.h"

namespace {

// Between idle polls the loop rests this long, so that waiting for a key
// does not keep a processor busy; a key still arrives without a noticeable
// delay.
constexpr int kIdlePollMs = 10;

bool NoKey() {
    return LastKey.Extended == 0 && LastKey.Code == 0;
}

// Polls until a key arrives, keeping the status lines current.
void WaitForKey() {
    LastKey = {0, 0};
    while (NoKey()) {
        PollKey(&LastKey);
        if (InMainOfficeProgram()) {
            DrawFreeMemory();
            RunIdleCheck();
        }
        if (NoKey()) {
            DrawClock();
            DrawPrinterLine();
            host::Pause(kIdlePollMs);
        }
    }
}

void FoldCase() {
    if (LastKey.Extended != 0) return;
    if (LastKey.Code >= 'a' && LastKey.Code <= 'z' && (MixedCaseInput == 0 || CapitaliseNext == 1))
        LastKey.Code = static_cast<uint8_t>(LastKey.Code - 32);
    CapitaliseNext = 0;
}

}  // namespace

void ReadKey() {
    if (PendingKey.Code != 0) {
        LastKey = PendingKey;
        PendingKey = {0, 0};
        return;
    }
    for (;;) {
        WaitForKey();
        if (ApplyHotKeys()) return;
        FoldCase();
        // Insert only switches the mode; the caller never sees it.
        if (!IsExtendedKey(LastKey, kScanInsert)) return;
        ToggleInsert();
    }
}
