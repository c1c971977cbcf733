// The status lines ReadKey redraws on every poll: the clock and free memory.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "suite/host/clock.h"
#include "suite/runtime/config.h"
#include "suite/runtime/library_build.h"
#include "suite/runtime/title.h"
#include "suite/screen/screen.h"

void DrawClock() {
    if (ClockPos.column == 0) return;
    host::DateTime now = host::Now();
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    uint16_t attr = GetTextAttr();
    PlaceScreenCursor(static_cast<uint16_t>(ClockPos.column), static_cast<uint16_t>(ClockPos.row));
    SetTextAttr(Config.ColourSet[Bright]);
    WriteText(text);
    if (IsTarbenLibrary() && std::strcmp(text, "00:00:00") == 0) {
        // A new day: the date on the top row changes with it.
        MakeDateText();
        PlaceCursor(2, 1);
        WriteText(DateText);
    }
    PlaceCursorKept(KeptCursor.column, KeptCursor.row);
    SetTextAttr(attr);
}

void DrawFreeMemory() {
    int column = 65;
    if (IsTarbenLibrary()) {
        if (HandBackMode == 2) return;
        if (HandBackMode == 1) column = 66;
    }
    // The figure is a 32-bit count of bytes; more than that shows as the
    // largest such count rather than wrapping round.
    long bytes = host::FreeMemory();
    if (bytes < 0) bytes = 0;
    uint64_t shown = static_cast<uint64_t>(bytes);
    if (shown > UINT32_MAX) shown = UINT32_MAX;
    char text[24];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(shown));
    SetTextAttr(Config.ColourSet[Bright]);
    PlaceCursor(static_cast<uint16_t>(column), 23);
    WriteText(text);
}
