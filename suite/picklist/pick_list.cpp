// PickList: draws the first page and follows the keys until Enter or Esc.
#include "suite/host/clock.h"
#include "suite/picklist/picklist_internal.h"
#include "suite/runtime/dispatcher.h"
#include "suite/screen/screen.h"

using namespace picklist_internal;

namespace {

// Rest between polls while no key is waiting.
constexpr int kIdlePollMs = 10;

bool IsEnd() {
    return IsCharKey(LastKey, 13) || IsCharKey(LastKey, 27);
}

void WaitForKey() {
    // Cleared first, because a key left from the last round would count as a new one.
    LastKey = {0, 0};
    for (;;) {
        PollKey(&LastKey);
        if (LastKey.Extended != 0 || LastKey.Code != 0) return;
        host::Pause(kIdlePollMs);
    }
}

void ActOnKey() {
    if (IsEnd()) return;
    // Characters go to the letter search; extended keys without a case below change nothing.
    if (LastKey.Extended == 0) {
        LetterJump(LastKey.Code);
        return;
    }
    switch (LastKey.Code) {
        case kScanUp:
            MoveUp();
            break;
        case kScanDown:
            MoveDown();
            break;
        case kScanHome:
            GoFirst();
            break;
        case kScanEnd:
            GoLast();
            break;
        case kScanPageUp:
            PageUp();
            break;
        case kScanPageDown:
            PageDown();
            break;
        default:
            break;
    }
}

}  // namespace

uint16_t PickList(const char* items) {
    PickListRecord& s = PickListState;
    // Only the position is reset; the layout fields stay as the caller set them.
    s.Items = items;
    s.CurrentOffset = 0;
    s.CursorRow = 0;
    s.TopOffset = 0;
    // Returns before anything is drawn or a key is read.
    if (ItemByte(0) == kListEnd || ItemByte(0) == 0) return kPickNothing;
    DrawListPage();
    if (s.DisplayOnly == 1) return kPickNothing;
    do {
        // Highlighted anew each round, since LetterJump redraws the page without a highlight.
        DrawCurrentHighlighted();
        WaitForKey();
        ActOnKey();
    } while (!IsEnd());
    // Takes the highlight off the chosen row, which may then show its marker colour.
    DrawCurrentPlain();
    return s.CurrentOffset;
}
