// The cleared start of every screen and its top row.
#include "suite/runtime/title.h"

#include <cstdio>
#include <cstring>

#include "suite/host/clock.h"
#include "suite/runtime/config.h"
#include "suite/screen/screen.h"

char DateText[9] = "";
CellPos ClockPos = {0, 0};

namespace {

// Zero-initialised, so a library may add its hook while the program's
// statics are being made.
constexpr int kMaxStartHooks = 4;
void (*startHooks[kMaxStartHooks])() = {};
int startHookCount = 0;

}  // namespace

int AddScreenStartHook(void (*hook)()) {
    if (startHookCount == kMaxStartHooks) return 1;
    startHooks[startHookCount++] = hook;
    return 0;
}

void MakeDateText() {
    host::DateTime now = host::Now();
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%2d", now.day, now.month, now.year % 100);
    std::memcpy(DateText, text, sizeof DateText - 1);
    DateText[sizeof DateText - 1] = '\0';
}

void StartScreen() {
    MakeDateText();
    ClearWindow(Config.ColourSet[Normal]);
    PlaceCursor(1, 1);
    InsertMode = 0;
    RefreshInsertIndicator();
    for (int i = 0; i < startHookCount; ++i) startHooks[i]();
}

void DrawBanner() {
    SetTextAttr(Config.ColourSet[Normal]);
    PlaceCursor(35, 1);
    WriteText("Roadvantix");
    SetTextAttr(Config.ColourSet[Bright]);
    PlaceCursor(2, 1);
    WriteText(DateText);
}
