// Text output: attributes, the output position in window and screen mode,
// WriteText with the "(" ")" highlight, cursor shapes, clearing and scrolling.
#include <array>

#include "suite/host/terminal.h"
#include "suite/screen/screen_state.h"

using namespace screen_state;

namespace {

constexpr uint8_t kHighIntensity = 0x08;
constexpr char kCR = 13;
constexpr char kLF = 10;

bool OutputInsideWindow() {
    return Scr.Live.OutputColumn < Scr.Live.InnerWidth && Scr.Live.OutputRow < Scr.Live.InnerHeight;
}

void ScrollInnerUp() {
    ScrollRectUp(InnerRect(Scr.Live), Scr.Live.FillAttr);
}

void PlaceHardwareCursor(int column, int row) {
    Scr.AbsColumn = static_cast<uint8_t>(column);
    Scr.AbsRow = static_cast<uint8_t>(row);
    host::SetCursorPosition(column, row);
    Scr.WritePos = static_cast<uint16_t>(row * kRowBytes + column * 2);
}

// The characters written as they are, with no effect on the position or
// the highlight beyond their own cell (the end of the text is not one).
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c) plain[c] = c != 0 && c != kCR && c != kLF && c != '(' && c != ')';
    return plain;
}();

// One character cell of the text memory at the write position, then the
// next position.
void WriteCell(uint8_t* memory, uint8_t c, uint8_t attr) {
    if (Scr.WritePos >= kScreenBytes) return;  // screen-mode text past the last cell
    uint8_t* cell = memory + Scr.WritePos;
    cell[0] = c;
    cell[1] = attr;
    Scr.WritePos = static_cast<uint16_t>(Scr.WritePos + 2);
    if (Scr.Mode == kScreenMode) return;

    WindowState& w = Scr.Live;
    if (++w.OutputColumn == w.InnerWidth) {
        w.OutputColumn = 0;
        if (w.OutputRow == w.InnerHeight - 1)
            ScrollInnerUp();
        else
            ++w.OutputRow;
        SyncCursor();
    }
}

}  // namespace

void screen_state::SyncCursor() {
    const WindowState& w = Scr.Live;
    // An output position left outside a shrunk window still puts the cursor
    // on the screen.
    int column = w.InnerLeft + w.OutputColumn;
    int row = w.InnerTop + w.OutputRow;
    if (column >= kColumns) column = kColumns - 1;
    if (row >= kRows) row = kRows - 1;
    PlaceHardwareCursor(column, row);
    Scr.Mode = kWindowMode;
}

void screen_state::ApplyCursorShape(uint8_t shape) {
    host::SetCursorShape(shape == kShapeHidden      ? host::kCursorHidden
                         : shape == kShapeUnderline ? host::kCursorUnderline
                                                    : host::kCursorBlock);
}

void SetTextAttr(uint16_t attr) {
    Scr.Live.TextAttr = static_cast<uint8_t>(attr);
}

uint16_t GetTextAttr() {
    return Scr.Live.TextAttr;
}

int PlaceCursor(uint16_t column, uint16_t row) {
    const uint8_t c = static_cast<uint8_t>(column - 1);
    const uint8_t r = static_cast<uint8_t>(row - 1);
    if (c >= Scr.Live.InnerWidth || r >= Scr.Live.InnerHeight) return kScreenRefused;
    Scr.Live.OutputColumn = c;
    Scr.Live.OutputRow = r;
    SyncCursor();
    return kScreenDone;
}

int PlaceScreenCursor(uint16_t column, uint16_t row) {
    const uint8_t c = static_cast<uint8_t>(column - 1);
    const uint8_t r = static_cast<uint8_t>(row - 1);
    if (c >= kColumns || r >= kRows) return kScreenRefused;
    PlaceHardwareCursor(c, r);
    Scr.Mode = kScreenMode;
    return kScreenDone;
}

int WriteText(const char* text) {
    if (text == nullptr) return kScreenRefused;
    WindowState& w = Scr.Live;
    if (Scr.Mode == kWindowMode) {
        if (!OutputInsideWindow()) return kScreenRefused;
        // Text goes where the output position is, even when the window was
        // just opened or resized and the cursor not yet placed.
        Scr.WritePos = static_cast<uint16_t>((w.InnerTop + w.OutputRow) * kRowBytes +
                                             (w.InnerLeft + w.OutputColumn) * 2);
    }
    if (w.TextAttr == 0) w.TextAttr = 7;

    uint8_t attr = w.TextAttr;
    uint8_t* const memory = host::TextMemory();
    for (const char* p = text; *p != 0; ++p) {
        if (Scr.Mode == kWindowMode && w.OutputColumn + 1 < w.InnerWidth) {
            // Plain characters short of the window's last column go
            // straight into the text memory: nothing wraps there.
            const int room = w.InnerWidth - 1 - w.OutputColumn;
            uint8_t* cell = memory + Scr.WritePos;
            int k = 0;
            for (; k < room && kPlain[static_cast<uint8_t>(p[k])]; ++k) {
                cell[2 * k] = static_cast<uint8_t>(p[k]);
                cell[2 * k + 1] = attr;
            }
            if (k > 0) {
                Scr.WritePos = static_cast<uint16_t>(Scr.WritePos + 2 * k);
                w.OutputColumn = static_cast<uint8_t>(w.OutputColumn + k);
                p += k - 1;
                continue;
            }
        }
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c == kCR) {
            if (Scr.Mode == kWindowMode) {
                w.OutputColumn = 0;
                SyncCursor();
            } else {
                PlaceHardwareCursor(0, Scr.AbsRow);
            }
        } else if (c == kLF && Scr.Mode == kWindowMode) {
            if (w.OutputRow == w.InnerHeight - 1) {
                ScrollInnerUp();
            } else {
                ++w.OutputRow;
                SyncCursor();
            }
        } else {
            if (c == ')') attr = w.TextAttr;
            WriteCell(memory, c, attr);
        }
        if (c == '(') attr = w.TextAttr | kHighIntensity;
    }
    if (Scr.Mode == kWindowMode) SyncCursor();
    // A long pass that only writes (a progress counter) still shows on the
    // terminal now and then, without a redraw for every write.
    host::RefreshDisplayIfDue();
    return kScreenDone;
}

void BlockCursor() {
    Scr.Live.CursorShape = kShapeBlock;
    ApplyCursorShape(kShapeBlock);
}

void UnderlineCursor() {
    Scr.Live.CursorShape = kShapeUnderline;
    ApplyCursorShape(kShapeUnderline);
}

void HideCursor() {
    Scr.Live.CursorShape = kShapeHidden;
    ApplyCursorShape(kShapeHidden);
}

int ClearToLineEnd() {
    const WindowState& w = Scr.Live;
    if (Scr.Mode == kScreenMode) {
        // The 80th column is left alone.
        const int width = kColumns - 1 - Scr.AbsColumn;
        if (width > 0) FillRect({Scr.AbsColumn, Scr.AbsRow, width, 1}, w.FillAttr);
        return kScreenDone;
    }
    if (!OutputInsideWindow()) return kScreenRefused;
    FillRect(
        {w.InnerLeft + w.OutputColumn, w.InnerTop + w.OutputRow, w.InnerWidth - w.OutputColumn, 1},
        w.FillAttr);
    return kScreenDone;
}

int ScrollRegion(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint16_t direction) {
    const CellRect r{left - 1, top - 1, right - left + 1, bottom - top + 1};
    if (left < 1 || top < 1 || !RectOnScreen(r)) return kScreenRefused;
    if (direction == 6)
        ScrollRectUp(r, Scr.Live.FillAttr);
    else if (direction == 7)
        ScrollRectDown(r, Scr.Live.FillAttr);
    else
        return kScreenRefused;
    return kScreenDone;
}
