// Drawing the pick list's rows and its More indicator.
#include <cstring>

#include "suite/forms/forms.h"
#include "suite/picklist/picklist_internal.h"
#include "suite/runtime/config.h"
#include "suite/runtime/library_build.h"
#include "suite/screen/screen.h"

// Builds the text of the entry at CurrentOffset and puts rows, whole pages and the More indicator
// on the screen, all from the one shared PickListState. DrawEntry writes at the cursor in the
// current attribute, so its callers set both first. DrawListPage starts at TopOffset and leaves
// CurrentOffset there; its callers set CursorRow to 0 beforehand, because the indicator counts
// from both.
PickListRecord PickListState = {};

namespace picklist_internal {

namespace {

constexpr uint8_t kAttrLightRed = 12;
constexpr uint8_t kAttrMagentaOnBlue = 29;
constexpr uint8_t kAttrWhiteOnBlue = 31;
constexpr char kMarkerByte = static_cast<char>(170);

// Held to 0..79, so that a row of this width and its closing zero fit the kWorkArea bytes; 120
// gives 79.
int EntryWidth() {
    int width = PickListState.EntryWidth;
    if (width < 0) return 0;
    return width < kWorkArea ? width : kWorkArea - 1;
}

// The row of the current entry as shown: LeadBlanks blanks, the entry from
// TextOffset up to its TAB, padded or cut to EntryWidth.
void BuildShownText(char* text) {
    int n = 0;
    for (int i = 0; i < PickListState.LeadBlanks && n < kWorkArea - 1; ++i) text[n++] = ' ';
    // A copy is advanced, so drawing does not move the current entry.
    uint16_t at = PickListState.CurrentOffset;
    // Skip the characters before TextOffset, stopping at the entry's end.
    for (int i = 0; i < PickListState.TextOffset && ItemByte(at) != kEntryEnd && ItemByte(at) != 0;
         ++i)
        ++at;
    for (; ItemByte(at) != kEntryEnd && ItemByte(at) != 0 && n < kWorkArea - 1; ++at)
        text[n++] = static_cast<char>(ItemByte(at));
    text[n] = '\0';
    PadTo(text, EntryWidth());
}

// The marker colour of a row that is not the current entry, if any.
void ChooseMarkerColour(const char* text) {
    if (PickListState.Highlighting == 1) return;
    bool colour = Config.DisplayType > 2;
    // The tests run in rising priority, as each SetTextAttr replaces the one before: on a colour
    // display a row with both > and ~ ends as 29. Other displays know only the > mark, shown as
    // Bright plus 128.
    if (std::strchr(text, '>') != nullptr)
        SetTextAttr(colour ? kAttrLightRed : static_cast<uint8_t>(Config.ColourSet[Bright] + 128));
    if (colour && std::strchr(text, '~') != nullptr) SetTextAttr(kAttrMagentaOnBlue);
    if (colour && IsTarbenLibrary() && std::strchr(text, kMarkerByte) != nullptr)
        SetTextAttr(kAttrWhiteOnBlue);
}

void PlaceRow(int row) {
    PlaceCursor(static_cast<uint16_t>(PickListState.ListColumn),
                static_cast<uint16_t>(PickListState.ListRow + row));
}

// Whether count steps with step all succeed; CurrentOffset is put back.
bool StepsSucceed(int (*step)(), int count) {
    uint16_t kept = PickListState.CurrentOffset;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) ok = step() == 0;
    PickListState.CurrentOffset = kept;
    return ok;
}

}  // namespace

void DrawEntry() {
    char text[kWorkArea];
    BuildShownText(text);
    ChooseMarkerColour(text);
    WriteText(text);
}

void DrawListPage() {
    PickListRecord& s = PickListState;
    s.CurrentOffset = s.TopOffset;
    int row = 0;
    while (row < s.VisibleRows) {
        // Set again for each row, since DrawEntry may have left a marker colour behind.
        SetTextAttr(Config.ColourSet[Bright]);
        PlaceRow(row);
        DrawEntry();
        ++row;
        // The row is counted before the break, so blanking starts below the last entry: three
        // entries in five rows leave rows 3 and 4 to blank.
        if (NextEntry() != 0) break;
    }
    char blanks[kWorkArea];
    std::memset(blanks, ' ', EntryWidth());
    blanks[EntryWidth()] = '\0';
    for (; row < s.VisibleRows; ++row) {
        SetTextAttr(Config.ColourSet[Bright]);
        PlaceRow(row);
        WriteText(blanks);
    }
    s.CurrentOffset = s.TopOffset;
    DrawMoreIndicator();
}

void DrawCurrentPlain() {
    SetTextAttr(Config.ColourSet[Bright]);
    PlaceRow(PickListState.CursorRow);
    DrawEntry();
    HideCursor();
}

void DrawCurrentHighlighted() {
    SetTextAttr(Config.ColourSet[Highlight]);
    // Keeps ChooseMarkerColour from replacing the highlight colour.
    PickListState.Highlighting = 1;
    PlaceRow(PickListState.CursorRow);
    DrawEntry();
    PickListState.Highlighting = 0;
    DrawMoreIndicator();
    HideCursor();
}

void DrawMoreIndicator() {
    const PickListRecord& s = PickListState;
    if (s.MoreColumn == 0) return;
    uint16_t attr = GetTextAttr();
    // From row 2 of 5, three steps down reach the first entry below the window, and three steps up
    // the one above row 0.
    bool below = StepsSucceed(NextEntry, s.VisibleRows - s.CursorRow);
    bool above = StepsSucceed(PrevEntry, s.CursorRow + 1);
    const char* text = " No More ";
    if (above && below)
        text = " More \x12 ";
    else if (above)
        text = " More \x18 ";
    else if (below)
        text = " More \x19 ";
    PlaceScreenCursor(static_cast<uint16_t>(s.MoreColumn), static_cast<uint16_t>(s.MoreRow));
    SetTextAttr(Config.ColourSet[Normal]);
    WriteText(text);
    SetTextAttr(attr);
}

}  // namespace picklist_internal
