// The keyboard dispatcher: every screen of the suite reads keys through
// ReadKey, which keeps the status lines current while it waits and applies
// the suite-wide hot-keys and those the program registered before it hands a
// key on.
#pragma once

#include <cstdint>

#include "suite/screen/keyevent.h"

// A cell position, 1-based, column first.
struct CellPos {
    int16_t column;
    int16_t row;
};

// The key ReadKey returned last; {0, 0} is no key.
extern KeyEvent LastKey;
// A key here is returned unchanged by the next ReadKey, without hot-keys.
extern KeyEvent PendingKey;
// 1: F1 and Esc are exchanged.
extern int16_t SwapF1Esc;
// 0: every typed small letter becomes a capital; otherwise only the one
// after CapitaliseNext was set.
extern int16_t MixedCaseInput;
extern int16_t CapitaliseNext;
// 1 insert, 0 overtype; shared with the field editor.
extern int16_t InsertMode;
// Absolute screen cell of "Insert on "/"Insert off"; (0, 0) disables both
// the indicator and the Insert key.
extern CellPos InsertIndicatorPos;
// Window-relative cursor of the field being edited; status lines put the
// cursor back here after drawing.
extern CellPos KeptCursor;

// Scan codes of the extended keys the dispatcher and the form routines use.
constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF2 = 60;
constexpr uint8_t kScanF4 = 62;
constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanPageUp = 73;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPageDown = 81;
constexpr uint8_t kScanInsert = 82;
constexpr uint8_t kScanDelete = 83;
constexpr uint8_t kScanShiftF10 = 93;
constexpr uint8_t kScanCtrlF1 = 94;

// True when key is the extended key with scan code scan.
inline bool IsExtendedKey(const KeyEvent& key, uint8_t scan) {
    return key.Extended != 0 && key.Code == scan;
}
// True when key is the ordinary character c.
inline bool IsCharKey(const KeyEvent& key, uint8_t c) {
    return key.Extended == 0 && key.Code == c;
}

// A hot-key of the program: ReadKey calls it when its key is read, after
// Home and End and before the F1/Esc exchange; it may leave another key in
// LastKey.
using HotKeyHandler = void (*)();
// Registers handler for the extended key with scan code scan, in place of
// one registered for it before; nullptr takes the key's handler away.
// Handlers are tried in the order their keys were first registered. Returns
// 0, or 1 when the table (8 keys) is full.
int RegisterHotKey(uint8_t scan, HotKeyHandler handler);

// Waits for one key and leaves it in LastKey. Does not return when Home,
// End or the idle program start another program.
void ReadKey();

// Flips InsertMode and redraws the indicator (nothing while
// InsertIndicatorPos is (0, 0)).
void ToggleInsert();
// Redraws the indicator, leaving InsertMode as it was.
void RefreshInsertIndicator();
// Records (column, row) in KeptCursor and places the cursor there.
void PlaceCursorKept(int column, int row);
