// The one-line choice bar over a ScreenText list.
#include <cstring>

#include "suite/forms/forms.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/screen/screen.h"

int16_t ChoiceIndex = 0;

namespace {

// Left and right are told by the key code alone.
bool IsSideStep() {
    return LastKey.Code == kScanLeft || LastKey.Code == kScanRight;
}

void DrawHotLetters(const char* const* list) {
    HotLetterMode = 1;
    DrawTextList(list);
    HotLetterMode = 0;
}

int CountEntries(const char* const* list) {
    int n = 0;
    while (ReadScreenText(list[n]).column != 0) ++n;
    return n;
}

}  // namespace

void MoveChoiceHighlight(const char* const* list) {
    HideCursor();
    int count = CountEntries(list);
    if (count == 0) return;
    if (ChoiceIndex < 0 || ChoiceIndex >= count) ChoiceIndex = 0;
    SetTextAttr(Config.ColourSet[Frame]);
    HotLetterMode = 1;
    DrawScreenText(list[ChoiceIndex]);
    HotLetterMode = 0;
    if (LastKey.Code == kScanLeft && ChoiceIndex > 0) --ChoiceIndex;
    if (LastKey.Code == kScanRight && ChoiceIndex + 1 < count) ++ChoiceIndex;
    SetTextAttr(Config.ColourSet[Highlight]);
    DrawScreenText(list[ChoiceIndex]);
}

void ChoiceBar(const char* const* list) {
    HideCursor();
    DrawHotLetters(list);
    // The first highlight only shows the choice: the key read before the
    // bar was opened must not move it.
    LastKey = {0, 0};
    MoveChoiceHighlight(list);
    ReadKey();
    while (IsSideStep()) {
        MoveChoiceHighlight(list);
        ReadKey();
    }
    if (LastKey.Extended != 0 || LastKey.Code == 13) return;
    // The last entry whose text starts with the key becomes the choice.
    for (int i = 0, count = CountEntries(list); i < count; ++i) {
        if (static_cast<uint8_t>(ReadScreenText(list[i]).text[0]) == LastKey.Code)
            ChoiceIndex = static_cast<int16_t>(i);
    }
    DrawHotLetters(list);
    MoveChoiceHighlight(list);
    RefreshInsertIndicator();
}
