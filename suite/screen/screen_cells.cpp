// Rectangles of cells in the text memory: blanking, scrolling, copying to and
// from images, and the current window's slot parts.
#include <cstring>

#include "suite/host/terminal.h"
#include "suite/screen/screen_state.h"

namespace screen_state {
namespace {

// Everything here works in place on the text memory, where a cell is a character byte followed by
// its attribute byte and rows are 160 bytes apart. The rectangle functions go row by row through
// CellAt, which checks no range, so their rectangles must already satisfy RectOnScreen. Images
// hold the rows packed, width * 2 bytes each, so an image must be restored with the width and
// height it was saved with. The slot functions add offsets from a window's slot to ScrSaveArea;
// window numbers start at 1, slot indexes at 0.
uint8_t* CellAt(int column, int row) {
    return host::TextMemory() + row * kRowBytes + column * 2;
}

void BlankRow(uint8_t* cell, int width, uint8_t attr) {
    for (int i = 0; i < width; ++i) {
        cell[i * 2] = kBlank;
        cell[i * 2 + 1] = attr;
    }
}

}  // namespace

bool RectOnScreen(const CellRect& r) {
    return r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 &&
           r.left + r.width <= kColumns && r.top + r.height <= kRows;
}

void FillRect(const CellRect& r, uint8_t attr) {
    for (int y = 0; y < r.height; ++y) BlankRow(CellAt(r.left, r.top + y), r.width, attr);
}

void ScrollRectUp(const CellRect& r, uint8_t attr) {
    // Going from the top down reads each row before it is overwritten.
    for (int y = 0; y + 1 < r.height; ++y)
        std::memcpy(CellAt(r.left, r.top + y), CellAt(r.left, r.top + y + 1), r.width * 2);
    BlankRow(CellAt(r.left, r.top + r.height - 1), r.width, attr);
}

void ScrollRectDown(const CellRect& r, uint8_t attr) {
    // The bottom row goes first, or the top row would be copied into every row below.
    for (int y = r.height - 1; y > 0; --y)
        std::memcpy(CellAt(r.left, r.top + y), CellAt(r.left, r.top + y - 1), r.width * 2);
    BlankRow(CellAt(r.left, r.top), r.width, attr);
}

void SaveRect(const CellRect& r, uint8_t* image) {
    for (int y = 0; y < r.height; ++y, image += r.width * 2)
        std::memcpy(image, CellAt(r.left, r.top + y), r.width * 2);
}

void RestoreRect(const CellRect& r, const uint8_t* image) {
    for (int y = 0; y < r.height; ++y, image += r.width * 2)
        std::memcpy(CellAt(r.left, r.top + y), image, r.width * 2);
}

void PutCell(int column, int row, uint8_t ch, uint8_t attr) {
    uint8_t* cell = CellAt(column, row);
    cell[0] = ch;
    cell[1] = attr;
}

uint8_t* CurrentOwnImage() {
    // Scr.Current must not be 0 here, as that would index before the first slot.
    return ScrSaveArea + Scr.Slots[Scr.Current - 1].OwnImage;
}

uint8_t* CurrentUnderImage() {
    return ScrSaveArea + Scr.Slots[Scr.Current - 1].UnderImage;
}

void StoreLiveState() {
    std::memcpy(ScrSaveArea + Scr.Slots[Scr.Current - 1].State, &Scr.Live, sizeof(WindowState));
}

void LoadLiveState(int number) {
    std::memcpy(&Scr.Live, ScrSaveArea + Scr.Slots[number - 1].State, sizeof(WindowState));
}

void SaveOuter(uint8_t* image) {
    SaveRect(OuterRect(Scr.Live), image);
}

void RestoreOuter(const uint8_t* image) {
    // Scr.Live supplies both rectangle and cursor shape, so it must already describe the image's
    // window.
    RestoreRect(OuterRect(Scr.Live), image);
    ApplyCursorShape(Scr.Live.CursorShape);
    SyncCursor();
}

}  // namespace screen_state
