// The eight windows: the save area layout, opening, selecting, clearing and
// framing, and saving and restoring screen rectangles.
#include <cstring>

#include "suite/host/terminal.h"
#include "suite/screen/screen_state.h"

namespace screen_state {

// Each window has its own stretch here: kWindowStateSize bytes for its stored state, then two
// images of its ImageSize, one for the cells beneath the window and one for its own cells.
// InitScreen sets the offsets.
uint8_t ScrSaveArea[kSaveAreaSize];

// Before the first OpenWindow text goes to rows 1 to 24 of the whole width.
ScreenModuleState Scr = {
    .Live = {.OuterLeft = 0,
             .OuterTop = 0,
             .OuterWidth = kColumns,
             .OuterHeight = kRows - 1,
             .InnerLeft = 0,
             .InnerTop = 0,
             .InnerWidth = kColumns,
             .InnerHeight = kRows - 1,
             .CursorShape = kShapeUnderline,
             .FillAttr = 7,
             .OutputRow = 0,
             .OutputColumn = 0,
             .TextAttr = 0,
             .Frame = {}},
    .Slots = {},
    .Opened = {},
    .Monochrome = false,
    .Current = 0,
    .Mode = kWindowMode,
    .AbsColumn = 0,
    .AbsRow = 0,
    .WritePos = 0,
};

}  // namespace screen_state

using namespace screen_state;

namespace {

// Only the widths decide: a window whose outer and inner areas differ in height alone counts as
// unframed.
bool HasFrame(const WindowState& w) {
    return w.OuterWidth != w.InnerWidth;
}

// The checks OpenWindow makes before it changes anything.
bool GeometryFits(const WindowGeometry& g, int number) {
    // The caller's geometry counts from 1, CellRect from 0.
    const CellRect outer{g.OuterLeft - 1, g.OuterTop - 1, g.OuterWidth, g.OuterHeight};
    const CellRect inner{g.InnerLeft - 1, g.InnerTop - 1, g.InnerWidth, g.InnerHeight};
    if (!RectOnScreen(outer) || !RectOnScreen(inner)) return false;
    if (inner.left < outer.left || inner.top < outer.top ||
        inner.left + inner.width > outer.left + outer.width ||
        inner.top + inner.height > outer.top + outer.height)
        return false;
    if (g.OuterWidth != g.InnerWidth && (g.OuterWidth < 2 || g.OuterHeight < 2)) return false;
    return outer.width * outer.height * 2 <= Scr.Slots[number - 1].ImageSize;
}

// Turns edges counted from 1, both included, into an origin counted from 0 and a size: columns 3
// to 10 become left 2 and width 8. The result in r is written even when the answer is false.
bool ScreenRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, CellRect* r) {
    *r = {left - 1, top - 1, right - left + 1, bottom - top + 1};
    return left >= 1 && top >= 1 && RectOnScreen(*r);
}

}  // namespace

int InitScreen(const ScreenSetup* setup) {
    if (setup == nullptr) return kScreenRefused;
    // A long holds the sum of the 16-bit sizes without wrapping, and the check comes before any
    // slot changes, so a refusal leaves the old layout in force.
    long total = 0;
    for (uint16_t size : setup->ImageSize) total += size;
    if (total > kMaxImageTotal) return kScreenRefused;

    uint16_t at = 0;
    for (int i = 0; i < kWindowCount; ++i) {
        const uint16_t size = setup->ImageSize[i];
        Scr.Slots[i] = {at, static_cast<uint16_t>(at + kWindowStateSize),
                        static_cast<uint16_t>(at + kWindowStateSize + size), size};
        // The next slot starts after the state and both images: with a size of 4000 it lies
        // kWindowStateSize + 8000 bytes further on.
        at = static_cast<uint16_t>(at + kWindowStateSize + 2 * size);
        Scr.Opened[i] = false;
    }
    // The old slots are gone: windows are opened afresh, starting with 1.
    Scr.Current = 0;
    Scr.Monochrome = setup->DisplayType == 1;
    return kScreenDone;
}

int OpenWindow(const WindowGeometry* geometry, const FrameStyle* frame, const uint8_t* number) {
    if (geometry == nullptr || frame == nullptr || number == nullptr) return kScreenRefused;
    const int n = *number;
    if (n < 1 || n > kWindowCount) return kScreenRefused;
    if (n != 1 && Scr.Current == 0) return kScreenRefused;
    if (!GeometryFits(*geometry, n)) return kScreenRefused;

    // Only window 1 may be opened while no window is current, so for it this step is skipped.
    if (n != 1) {
        StoreLiveState();
        SaveOuter(CurrentOwnImage());
    }
    // CurrentUnderImage and CurrentOwnImage take no window number, so the change must come after
    // the outgoing window is saved and before the new one's images are used.
    Scr.Current = static_cast<uint8_t>(n);

    WindowState& w = Scr.Live;
    // This relies on WindowState beginning with the same fields in the same layout as
    // WindowGeometry; change the two together.
    std::memcpy(&w, geometry, sizeof(WindowGeometry));
    w.Frame = *frame;
    --w.OuterLeft;
    --w.OuterTop;
    --w.InnerLeft;
    --w.InnerTop;

    // The cells beneath must be saved before the fill overwrites them.
    SaveOuter(CurrentUnderImage());
    FillRect(OuterRect(w), w.FillAttr);
    DrawFrame();
    w.OutputRow = 0;
    w.OutputColumn = 0;
    SaveOuter(CurrentOwnImage());
    StoreLiveState();
    Scr.Opened[n - 1] = true;
    ApplyCursorShape(w.CursorShape);
    return kScreenDone;
}

// Only the low byte of number counts, so 0x0103 selects window 3. Going from 2 to 4 leaves window
// 2 showing and saves what now lies beneath 4. Going from 4 to 2 takes 4 off first and keeps the
// image beneath 2 as it was.
int SelectWindow(uint16_t number) {
    const int n = number & 0xFF;
    if (n < 1 || n > kWindowCount || Scr.Current == 0 || !Scr.Opened[n - 1]) return kScreenRefused;

    const int previous = Scr.Current;
    StoreLiveState();
    SaveOuter(CurrentOwnImage());
    if (n <= previous) RestoreOuter(CurrentUnderImage());

    Scr.Current = static_cast<uint8_t>(n);
    LoadLiveState(n);
    // LoadLiveState has to come first, since the rectangle saved here is the new window's.
    if (n > previous) SaveOuter(CurrentUnderImage());
    RestoreOuter(CurrentOwnImage());
    return kScreenDone;
}

// The frame stays, and attr is used for this fill only: FillAttr keeps its value, which a later
// resize uses.
void ClearWindow(uint16_t attr) {
    FillRect(InnerRect(Scr.Live), static_cast<uint8_t>(attr));
}

void DrawFrame() {
    const WindowState& w = Scr.Live;
    if (!HasFrame(w) || w.OuterWidth < 2 || w.OuterHeight < 2) return;
    const FrameStyle& f = w.Frame;
    const int left = w.OuterLeft;
    const int right = w.OuterLeft + w.OuterWidth - 1;
    const int top = w.OuterTop;
    const int bottom = w.OuterTop + w.OuterHeight - 1;

    // With left 10 and width 5 the corners go to columns 10 and 14 and the line to 11 through 13;
    // a width of 2 leaves corners only.
    auto edge = [&](int row, uint8_t first, uint8_t last) {
        PutCell(left, row, first, f.Attr);
        for (int x = left + 1; x < right; ++x) PutCell(x, row, f.Horizontal, f.Attr);
        PutCell(right, row, last, f.Attr);
    };
    edge(top, f.TopLeft, f.TopRight);
    for (int y = top + 1; y < bottom; ++y) {
        PutCell(left, y, f.Vertical, f.Attr);
        PutCell(right, y, f.Vertical, f.Attr);
    }
    edge(bottom, f.BottomLeft, f.BottomRight);
    // The frame is drawn piece by piece at the hardware cursor, which is left
    // on the last piece.
    host::SetCursorPosition(right, bottom);
}

// The buffer's length cannot be checked here; the caller must provide room for the whole
// rectangle.
int SaveScreenRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint8_t* buffer) {
    CellRect r;
    if (buffer == nullptr || !ScreenRect(left, top, right, bottom, &r)) return kScreenRefused;
    SaveRect(r, buffer);
    return kScreenDone;
}

int RestoreScreenRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                      const uint8_t* buffer) {
    CellRect r;
    if (buffer == nullptr || !ScreenRect(left, top, right, bottom, &r)) return kScreenRefused;
    RestoreRect(r, buffer);
    return kScreenDone;
}

// This refers to the live state itself, so a reference kept by the caller shows later moves and
// selections.
const WindowState& LiveWindow() {
    return Scr.Live;
}

uint8_t CurrentWindowNumber() {
    return Scr.Current;
}

uint8_t OutputMode() {
    return Scr.Mode;
}

bool MonochromeScreen() {
    return Scr.Monochrome;
}

// A number out of range gets an all-zero slot, so the reference is valid for any argument.
const WindowSlot& WindowSlotOf(int number) {
    static const WindowSlot none{};
    return number >= 1 && number <= kWindowCount ? Scr.Slots[number - 1] : none;
}

const uint8_t* SaveArea() {
    return ScrSaveArea;
}
