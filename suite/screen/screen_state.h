// The screen module's own state and the cell helpers its parts share, in
// namespace screen_state. Not for use outside suite/screen.
#pragma once

#include <cstdint>

#include "suite/screen/screen.h"

namespace screen_state {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kRowBytes = kColumns * 2;
constexpr int kScreenBytes = kRowBytes * kRows;
constexpr uint8_t kBlank = ' ';

struct ScreenModuleState {
    WindowState Live;                // the current window
    WindowSlot Slots[kWindowCount];  // laid out by InitScreen
    bool Opened[kWindowCount];       // opened since the last InitScreen
    bool Monochrome;                 // text memory choice
    uint8_t Current;                 // current window number, 0 for none
    uint8_t Mode;                    // kWindowMode or kScreenMode
    uint8_t AbsColumn;               // where the hardware cursor was last placed
    uint8_t AbsRow;
    uint16_t WritePos;  // byte in text memory that the next character fills
};

extern ScreenModuleState Scr;
extern uint8_t ScrSaveArea[kSaveAreaSize];

// A rectangle of cells, 0-based origin.
struct CellRect {
    int left;
    int top;
    int width;
    int height;
};

inline CellRect OuterRect(const WindowState& w) {
    return {w.OuterLeft, w.OuterTop, w.OuterWidth, w.OuterHeight};
}
inline CellRect InnerRect(const WindowState& w) {
    return {w.InnerLeft, w.InnerTop, w.InnerWidth, w.InnerHeight};
}
// True when the rectangle is non-empty and lies on the screen.
bool RectOnScreen(const CellRect& r);

// Cell work on the text memory; every rectangle must lie on the screen.
void FillRect(const CellRect& r, uint8_t attr);
void ScrollRectUp(const CellRect& r, uint8_t attr);
void ScrollRectDown(const CellRect& r, uint8_t attr);
void SaveRect(const CellRect& r, uint8_t* image);
void RestoreRect(const CellRect& r, const uint8_t* image);
void PutCell(int column, int row, uint8_t ch, uint8_t attr);

// The current window's slot parts in the save area.
uint8_t* CurrentOwnImage();
uint8_t* CurrentUnderImage();
// The live state into the current slot, and a slot's state into the live one.
void StoreLiveState();
void LoadLiveState(int number);
// The current window's outer rectangle into an image (screen unchanged).
void SaveOuter(uint8_t* image);
// An image back over the current window's outer rectangle; then the window's
// cursor shape is applied and the cursor synchronised (window mode).
void RestoreOuter(const uint8_t* image);

// Places the hardware cursor and the write position at the output position
// and selects window mode.
void SyncCursor();
void ApplyCursorShape(uint8_t shape);

}  // namespace screen_state
