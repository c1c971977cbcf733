// The framed vertical choice box.
#include <cstring>

#include "suite/forms/forms.h"
#include "suite/forms/frame_table.h"
#include "suite/forms/hot_letter.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/screen/screen.h"

// Draws a vertical list of entries inside a frame, then reads keys until one ends the choice. A
// Box built from the caller's list supplies the corner and the entry count, and its entry-drawing
// methods ignore an index outside the list. The highlighted index is shared with the caller
// through ChoiceBoxIndex, and the ending key stays in LastKey. A separate routine blanks part of
// the row under the list's corner.
int16_t ChoiceBoxIndex = 0;
int16_t ChoiceBoxExtendedExit = 0;

namespace {

// A choice list: the corner from its position text "CC,RR" (the same
// two-character fields as a ScreenText) and its entries.
struct Box {
    explicit Box(const char* const* list) : entries(list + 1) {
        ScreenTextPlace place = ReadScreenText(list[0]);
        column = place.column;
        row = place.row;
        while (entries[count][0] != '\0') ++count;
    }

    const char* const* entries;
    int column = 0;
    int row = 0;
    // Has to start at 0, because the constructor's loop counts up from it to the empty string that
    // ends the list.
    int count = 0;

    bool Has(int index) const { return index >= 0 && index < count; }
    void Place(int index) const {
        PlaceCursor(static_cast<uint16_t>(column + 1), static_cast<uint16_t>(row + 1 + index));
    }
    void DrawPlain(int index) const {
        if (!Has(index)) return;
        Place(index);
        DrawChoiceItem(entries[index]);
    }
    void DrawHighlighted(int index) const {
        if (!Has(index)) return;
        Place(index);
        SetTextAttr(Config.ColourSet[Highlight]);
        WriteText(entries[index]);
    }
    void DrawFrame(int longest) const {
        // Entries start one cell in from the corner, so corner (29,8), longest 6 and three entries
        // give right column 36 and bottom row 12.
        FrameTable frame = BoxFrame(column, row, column + longest + 1, row + count + 1);
        SetTextAttr(Config.ColourSet[Frame]);
        DrawLines(frame.entries);
    }
};

uint8_t FirstNonSpace(const char* text) {
    return static_cast<uint8_t>(text[std::strspn(text, " ")]);
}

// Left and right are told by the key code alone.
bool IsSideStep() {
    return LastKey.Code == kScanLeft || LastKey.Code == kScanRight;
}

}  // namespace

void DrawChoiceItem(const char* entry) {
    SetTextAttr(Config.ColourSet[Frame]);
    WriteHotLetterText(entry);
}

void ChoiceBox(const char* const* list) {
    HideCursor();
    Box box(list);
    int longest = 0;
    for (int k = 0; k < box.count; ++k) {
        if (k == ChoiceBoxIndex)
            box.DrawHighlighted(k);
        else
            box.DrawPlain(k);
        int length = static_cast<int>(std::strlen(box.entries[k]));
        if (length > longest) longest = length;
    }
    box.DrawFrame(longest);

    // Up and Down move; the first ordinary key (or Left/Right) ends the loop.
    do {
        ReadKey();
        HideCursor();
        if (IsSideStep()) break;
        // Redrawn plain before the index changes, since the old position is lost afterwards. At
        // either end of the list the index stays and the same entry is highlighted again.
        box.DrawPlain(ChoiceBoxIndex);
        if (LastKey.Code == kScanUp && ChoiceBoxIndex > 0) --ChoiceBoxIndex;
        if (LastKey.Code == kScanDown && ChoiceBoxIndex + 1 < box.count) ++ChoiceBoxIndex;
        box.DrawHighlighted(ChoiceBoxIndex);
        // Returning after the move skips the letter search below, so this key's scan code is not
        // compared with the entries' first characters.
        if (ChoiceBoxExtendedExit == 1 && LastKey.Extended != 0) return;
    } while (LastKey.Extended != 0);

    // The key moves the choice to the first entry it starts, if any.
    for (int k = 0; k < box.count; ++k) {
        if (FirstNonSpace(box.entries[k]) == LastKey.Code) {
            box.DrawPlain(ChoiceBoxIndex);
            ChoiceBoxIndex = static_cast<int16_t>(k);
            box.DrawHighlighted(ChoiceBoxIndex);
            return;
        }
    }
}

void BlankBelowList(const char* const* list) {
    size_t width = 0;
    for (const char* const* s = list; (*s)[0] != '\0'; ++s) {
        size_t length = std::strlen(*s);
        if (length > width) width = length + 2;
    }
    Box box(list);
    PlaceCursor(static_cast<uint16_t>(box.column), static_cast<uint16_t>(box.row + 1));
    char spaces[82];
    // Keeps the last byte for the terminator, so at most 81 spaces are written.
    if (width > sizeof spaces - 1) width = sizeof spaces - 1;
    std::memset(spaces, ' ', width);
    spaces[width] = '\0';
    WriteText(spaces);
}
