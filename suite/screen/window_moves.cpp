// Moving the current window over the screen and resizing it one cell at a
// time, keeping the screen beneath it intact; moving it with the cursor keys.
#include "suite/host/clock.h"
#include "suite/render/keycodes.h"
#include "suite/screen/screen_state.h"

using namespace screen_state;

namespace {

// The bottom edge stays on rows 1-24 and the right edge on columns 1-79.
constexpr int kBottomLimit = kRows - 1;
constexpr int kRightLimit = kColumns - 1;

// OuterLeft and OuterTop count from 0, so top plus height is the bottom row counted from 1. A
// window of height 10 at top 13 may go down once; then 14 + 10 is 24, no longer below
// kBottomLimit, and the next move is refused.
bool CanMove(const WindowState& w, uint16_t direction) {
    switch (direction) {
        case kMoveUp:
            return w.OuterTop > 0;
        case kMoveDown:
            return w.OuterTop + w.OuterHeight < kBottomLimit;
        case kMoveLeft:
            return w.OuterLeft > 0;
        case kMoveRight:
            return w.OuterLeft + w.OuterWidth < kRightLimit;
        default:
            return false;
    }
}

// A side of 4 is not shortened, nor an inner area of one row or column.
bool CanShrink(const WindowState& w, uint16_t direction) {
    switch (direction) {
        case kMoveUp:
        case kMoveDown:
            return w.OuterHeight > 4 && w.InnerHeight > 1;
        case kMoveLeft:
        case kMoveRight:
            return w.OuterWidth > 4 && w.InnerWidth > 1;
        default:
            return false;
    }
}

// An image takes two bytes a cell, so 20 by 10 cells need 400 bytes. Scr.Current picks the slot
// and must be at least 1, which GrowWindow tests first.
bool FitsImage(int width, int height) {
    return width * height * 2 <= Scr.Slots[Scr.Current - 1].ImageSize;
}

// Growing pushes one edge out by a cell, so it needs the same room as a move that way. The slot
// must also hold the larger image: 20 by 10 made taller needs 20 * 11 * 2 = 440 bytes.
bool CanGrow(const WindowState& w, uint16_t direction) {
    const bool taller = direction == kMoveUp || direction == kMoveDown;
    return CanMove(w, direction) &&
           FitsImage(w.OuterWidth + (taller ? 0 : 1), w.OuterHeight + (taller ? 1 : 0));
}

// Takes the window off, applies change to its rectangle, saves the screen
// beneath the new rectangle and draws it framed and blank.
template <typename Change>
void Resize(Change change) {
    // The image beneath was saved for the old rectangle, so it goes back before change alters
    // Scr.Live.
    RestoreOuter(CurrentUnderImage());
    change(Scr.Live);
    SaveOuter(CurrentUnderImage());
    DrawFrame();
    FillRect(InnerRect(Scr.Live), Scr.Live.FillAttr);
}

struct KeyMove {
    uint16_t key;
    uint16_t direction;
    int steps;
};

// The 80 and 25 steps exceed the distance any window can travel, so those keys carry it to the
// edge, where MoveWindow refuses the rest.
constexpr KeyMove kKeyMoves[] = {
    {256 + 72, kMoveUp, 1},     {256 + 80, kMoveDown, 1},   {256 + 75, kMoveLeft, 1},
    {256 + 77, kMoveRight, 1},  {256 + 115, kMoveLeft, 8},  {256 + 116, kMoveRight, 8},
    {256 + 71, kMoveLeft, 80},  {256 + 79, kMoveRight, 80}, {256 + 119, kMoveUp, 25},
    {256 + 117, kMoveDown, 25},
};

using host::kEsc;

}  // namespace

// The size stays the same, so both images still fit their slot. A refused move also lifts the
// window and puts it back, in the same place.
int MoveWindow(uint16_t direction) {
    if (Scr.Current == 0) return kScreenRefused;
    WindowState& w = Scr.Live;
    SaveOuter(CurrentOwnImage());
    RestoreOuter(CurrentUnderImage());
    const bool moves = CanMove(w, direction);
    if (moves) {
        const int dx = direction == kMoveLeft ? -1 : direction == kMoveRight ? 1 : 0;
        const int dy = direction == kMoveUp ? -1 : direction == kMoveDown ? 1 : 0;
        w.OuterLeft = static_cast<uint8_t>(w.OuterLeft + dx);
        w.InnerLeft = static_cast<uint8_t>(w.InnerLeft + dx);
        w.OuterTop = static_cast<uint8_t>(w.OuterTop + dy);
        w.InnerTop = static_cast<uint8_t>(w.InnerTop + dy);
    }
    // The cells at the new place are saved before the window covers them.
    SaveOuter(CurrentUnderImage());
    RestoreOuter(CurrentOwnImage());
    SyncCursor();
    return moves ? kScreenDone : kScreenRefused;
}

// The direction is the way the edge travels, not the side it is on: kMoveDown lowers the top edge.
// Top 5 and height 10 become 6 and 9, and the bottom row stays 14.
int ShrinkWindow(uint16_t direction) {
    if (Scr.Current == 0 || !CanShrink(Scr.Live, direction)) return kScreenRefused;
    Resize([direction](WindowState& w) {
        if (direction == kMoveUp || direction == kMoveDown) {
            --w.OuterHeight;
            --w.InnerHeight;
            if (direction == kMoveDown) {
                ++w.OuterTop;
                ++w.InnerTop;
            }
        } else {
            --w.OuterWidth;
            --w.InnerWidth;
            if (direction == kMoveRight) {
                ++w.OuterLeft;
                ++w.InnerLeft;
            }
        }
    });
    return kScreenDone;
}

int GrowWindow(uint16_t direction) {
    if (Scr.Current == 0 || !CanGrow(Scr.Live, direction)) return kScreenRefused;
    Resize([direction](WindowState& w) {
        if (direction == kMoveUp || direction == kMoveDown) {
            ++w.OuterHeight;
            ++w.InnerHeight;
            // The top edge goes up while the bottom stays: top 5 and height 10 become 4 and 11.
            if (direction == kMoveUp) {
                --w.OuterTop;
                --w.InnerTop;
            }
        } else {
            ++w.OuterWidth;
            ++w.InnerWidth;
            if (direction == kMoveLeft) {
                --w.OuterLeft;
                --w.InnerLeft;
            }
        }
    });
    return kScreenDone;
}

void MoveWindowByKeys() {
    for (;;) {
        const uint16_t key = ConsoleKey();
        if (key == 0) {
            host::Pause(10);  // nothing typed yet: do not spin the processor
            continue;
        }
        if (key == kEsc) return;
        for (const KeyMove& m : kKeyMoves) {
            if (m.key != key) continue;
            for (int i = 0; i < m.steps; ++i) MoveWindow(m.direction);
        }
    }
}
