// The dispatcher's state and the insert indicator.
#include "suite/runtime/dispatcher.h"

#include "suite/runtime/config.h"
#include "suite/runtime/runtime_messages.h"
#include "suite/screen/screen.h"

// Holds the key, mode and cursor state shared by ReadKey, the hot-keys and the status lines, and
// draws the insert indicator.
KeyEvent LastKey = {0, 0};
KeyEvent PendingKey = {0, 0};
int16_t SwapF1Esc = 0;
int16_t MixedCaseInput = 0;
int16_t CapitaliseNext = 0;
int16_t InsertMode = 0;
CellPos InsertIndicatorPos = {0, 0};
CellPos KeptCursor = {0, 0};

void PlaceCursorKept(int column, int row) {
    KeptCursor.column = static_cast<int16_t>(column);
    KeptCursor.row = static_cast<int16_t>(row);
    PlaceCursor(static_cast<uint16_t>(column), static_cast<uint16_t>(row));
}

void ToggleInsert() {
    if (InsertIndicatorPos.column == 0 && InsertIndicatorPos.row == 0) return;
    uint16_t attr = GetTextAttr();
    PlaceScreenCursor(static_cast<uint16_t>(InsertIndicatorPos.column),
                      static_cast<uint16_t>(InsertIndicatorPos.row));
    if (InsertMode == 0) {
        InsertMode = 1;
        BlockCursor();
        SetTextAttr(Config.ColourSet[Highlight]);
        WriteText(runtime_messages::kInsertOn);
    } else {
        InsertMode = 0;
        UnderlineCursor();
        SetTextAttr(Config.ColourSet[Frame]);
        WriteText(runtime_messages::kInsertOff);
    }
    // The indicator was drawn at an absolute screen cell, so the cursor has to go back to the
    // window-relative field position, or typing would appear beside the indicator.
    PlaceCursorKept(KeptCursor.column, KeptCursor.row);
    SetTextAttr(attr);
}

void RefreshInsertIndicator() {
    // Two flips cancel out: InsertMode 1 goes to 0 and back to 1, so the second drawing leaves
    // text and cursor shape matching the mode.
    ToggleInsert();
    ToggleInsert();
}
