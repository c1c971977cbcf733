// The pick list: a scrolling choice of one entry from a list longer than its
// window.
//
// The entries are one byte string: each entry's characters followed by a
// TAB (9), and a form feed (12) after the last TAB. An entry is known by its
// offset from the start of the buffer; a buffer that starts with the form
// feed is an empty list. The caller fills the layout fields of PickListState
// and draws the window around the list before calling PickList.
#pragma once

#include <cstdint>

struct PickListRecord {
    int16_t MoreColumn;  // absolute cell of the More indicator; 0: none
    int16_t MoreRow;
    int16_t DisplayOnly;   // 1: draw the first page and return
    int16_t Highlighting;  // 1 while the current entry is drawn highlighted
    uint16_t CurrentOffset;
    const char* Items;
    int16_t ListColumn;  // first row of the list, window-relative
    int16_t ListRow;
    uint16_t TopOffset;  // entry on the first row when a page was drawn
    int16_t CursorRow;   // row of the current entry, 0 = first
    int16_t ScrollLeft;  // the first row again, absolute, for scrolling
    int16_t ScrollTop;
    int16_t EntryWidth;   // characters shown per row (below 80)
    int16_t VisibleRows;  // rows of the list
    int16_t LeadBlanks;   // blanks before each entry's text
    int16_t TextOffset;   // characters skipped; the letter search looks here
};

extern PickListRecord PickListState;

constexpr uint16_t kPickNothing = 0xFFFF;

// Lets the user choose an entry; returns its offset when Enter or Esc ended
// the choice (LastKey tells which), kPickNothing for an empty list or after
// a DisplayOnly drawing. Starts at the first entry.
uint16_t PickList(const char* items);
