// Screen texts: "CC,RR,text" strings drawn at their own position, and lists
// of them.
#include <cstring>

#include "suite/forms/forms.h"
#include "suite/forms/hot_letter.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/screen/screen.h"

// Splits screen text strings into column, row and text, and draws, erases or blanks them singly or
// as lists. ReadScreenText does the splitting for every routine that needs a position, and
// ForEachEntry uses its column to find the end of a list. Drawing goes through DrawScreenText,
// where HotLetterMode decides whether the first letter is marked.
int16_t HotLetterMode = 0;

namespace {

constexpr size_t kRowAt = 3;
constexpr size_t kTextAt = 6;
constexpr int kNumberLimit = 9999;

// A decimal number from text: leading blanks, then digits up to the first
// other character.
int ReadNumber(const char* text) {
    while (*text == ' ') ++text;
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Once value passes 9999 further digits are read but dropped, so a long run cannot
        // overflow: "123456" gives 12345.
        if (value <= kNumberLimit) value = value * 10 + (*text - '0');
    }
    return value;
}

// Calls write for every entry of list up to the one whose column reads 0.
template <typename List, typename Write>
void ForEachEntry(List list, Write write) {
    // An empty string also reads as column 0, so it ends a list just as "0" does.
    for (; ReadScreenText(*list).column != 0; ++list) write(*list);
}

void WriteSpaces(size_t count) {
    char spaces[81];
    while (count > 0) {
        size_t n = count < 80 ? count : 80;
        std::memset(spaces, ' ', n);
        spaces[n] = '\0';
        WriteText(spaces);
        count -= n;
    }
}

}  // namespace

ScreenTextPlace ReadScreenText(const char* screenText) {
    size_t length = std::strlen(screenText);
    ScreenTextPlace place;
    place.column = ReadNumber(screenText);
    // A string too short to hold a row gives 0 instead of being read past its end.
    place.row = length > kRowAt ? ReadNumber(screenText + kRowAt) : 0;
    // For a short string such as "29,08" this points at the terminator, so text is empty but never
    // null.
    place.text = screenText + (length > kTextAt ? kTextAt : length);
    return place;
}

void WriteHotLetterText(const char* text) {
    bool mono = Config.DisplayType < 3;
    size_t lead = std::strspn(text, " ");
    WriteSpaces(lead);
    text += lead;
    // A text of spaces alone ends here with the attribute unchanged; going on would make text + 1
    // point past the terminator.
    if (*text == '\0') return;
    const char first[2] = {*text, '\0'};
    SetTextAttr(Config.ColourSet[mono ? Bright : Normal]);
    WriteText(first);
    SetTextAttr(Config.ColourSet[mono ? Normal : Frame]);
    WriteText(text + 1);
}

void DrawScreenText(const char* screenText) {
    ScreenTextPlace place = ReadScreenText(screenText);
    PlaceCursorKept(place.column, place.row);
    if (HotLetterMode == 1)
        WriteHotLetterText(place.text);
    else
        WriteText(place.text);
}

void DrawTextList(const char* const* list) {
    ForEachEntry(list, DrawScreenText);
}

void EraseTextList(const char* const* list) {
    ForEachEntry(list, [](const char* entry) {
        ScreenTextPlace place = ReadScreenText(entry);
        PlaceCursorKept(place.column, place.row);
        WriteSpaces(std::strlen(place.text));
    });
}

void ClearFields(char* const* list) {
    ForEachEntry(list, [](char* entry) {
        ScreenTextPlace place = ReadScreenText(entry);
        // The offset turns the read-only place.text back into a writable pointer. The terminator
        // is left alone, so the field keeps its width.
        std::memset(entry + (place.text - entry), ' ', std::strlen(place.text));
    });
}
