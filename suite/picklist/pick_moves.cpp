// Moving the current entry: single steps scroll the list's rectangle, the
// page keys redraw a page and keep the highlight on its row where the list
// allows it, a letter jumps to the next entry it starts.
#include "suite/picklist/picklist_internal.h"
#include "suite/screen/screen.h"

namespace picklist_internal {

namespace {

constexpr uint16_t kScrollUp = 6;
constexpr uint16_t kScrollDown = 7;

void ScrollList(uint16_t direction) {
    const PickListRecord& s = PickListState;
    ScrollRegion(static_cast<uint16_t>(s.ScrollLeft), static_cast<uint16_t>(s.ScrollTop),
                 static_cast<uint16_t>(s.ScrollLeft + s.EntryWidth - 1),
                 static_cast<uint16_t>(s.ScrollTop + s.VisibleRows - 1), direction);
}

// With the current entry on row 0: down to row r.
void RestoreRowDown(int r) {
    DrawCurrentPlain();
    for (int i = 0; i < r; ++i) {
        if (NextEntry() != 0) {
            GoLast();
            return;
        }
        ++PickListState.CursorRow;
    }
    DrawCurrentHighlighted();
}

// Up to row r.
void RestoreRowUp(int r) {
    DrawCurrentPlain();
    while (PickListState.CursorRow > r) {
        if (PrevEntry() != 0) {
            GoLast();
            return;
        }
        --PickListState.CursorRow;
    }
    DrawCurrentHighlighted();
}

// The character of the current entry at TextOffset, or 0 when the entry is
// shorter.
uint8_t SearchedCharacter() {
    uint16_t at = PickListState.CurrentOffset;
    for (int i = 0; i < PickListState.TextOffset; ++i, ++at) {
        if (ItemByte(at) == kEntryEnd || ItemByte(at) == 0) return 0;
    }
    uint8_t c = ItemByte(at);
    return c == kEntryEnd ? 0 : c;
}

}  // namespace

void MoveUp() {
    PickListRecord& s = PickListState;
    DrawCurrentPlain();
    if (s.CursorRow > 0) {
        if (PrevEntry() == 0) --s.CursorRow;
    } else if (PrevEntry() == 0) {
        ScrollList(kScrollDown);
    }
    DrawCurrentHighlighted();
}

void MoveDown() {
    PickListRecord& s = PickListState;
    DrawCurrentPlain();
    if (s.CursorRow < s.VisibleRows - 1) {
        if (NextEntry() == 0) ++s.CursorRow;
    } else if (NextEntry() == 0) {
        ScrollList(kScrollUp);
    }
    DrawCurrentHighlighted();
}

void GoFirst() {
    PickListRecord& s = PickListState;
    s.CursorRow = 0;
    s.CurrentOffset = 0;
    s.TopOffset = 0;
    DrawListPage();
    DrawCurrentHighlighted();
}

void GoLast() {
    PickListRecord& s = PickListState;
    while (NextEntry() == 0) {
    }
    for (int i = 0; i < s.VisibleRows - 1; ++i) {
        if (PrevEntry() != 0) break;
    }
    s.TopOffset = s.CurrentOffset;
    s.CursorRow = 0;
    DrawListPage();
    while (NextEntry() == 0) ++s.CursorRow;
    DrawCurrentHighlighted();
}

void PageUp() {
    PickListRecord& s = PickListState;
    int r = s.CursorRow;
    bool failed = false;
    while (s.CursorRow > 0 && !failed) {
        failed = PrevEntry() != 0;
        if (!failed) --s.CursorRow;
    }
    for (int i = 0; i < s.VisibleRows && !failed; ++i) failed = PrevEntry() != 0;
    if (failed) {
        GoFirst();
    } else {
        s.TopOffset = s.CurrentOffset;
        s.CursorRow = 0;
        DrawListPage();
    }
    RestoreRowDown(r);
}

void PageDown() {
    PickListRecord& s = PickListState;
    int r = s.CursorRow;
    bool failed = false;
    while (s.CursorRow < s.VisibleRows && !failed) {
        failed = NextEntry() != 0;
        if (!failed) ++s.CursorRow;
    }
    if (!failed) {
        // The entry just below the last row opens the next page.
        s.TopOffset = s.CurrentOffset;
        for (int i = 0; i < s.VisibleRows && !failed; ++i) failed = NextEntry() != 0;
    }
    if (failed) {
        GoLast();
        RestoreRowUp(r);
        return;
    }
    s.CurrentOffset = s.TopOffset;
    s.CursorRow = 0;
    DrawListPage();
    RestoreRowDown(r);
}

void LetterJump(uint8_t key) {
    PickListRecord& s = PickListState;
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 32);
    uint16_t kept = s.CurrentOffset;
    if (NextEntry() != 0) s.CurrentOffset = 0;
    // At most two rounds from there: every entry is compared once at least,
    // the kept one last.
    int endsReached = 0;
    while (SearchedCharacter() != key) {
        if (NextEntry() != 0) {
            if (++endsReached == 2) {
                s.CurrentOffset = kept;
                return;
            }
            s.CurrentOffset = 0;
        }
    }
    s.TopOffset = s.CurrentOffset;
    s.CursorRow = 0;
    DrawListPage();
}

}  // namespace picklist_internal
