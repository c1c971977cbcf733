// Texts, boxes and keys of the reorganisation run.
#include "klendo/screens.h"

#include <cstdio>
#include <cstring>

#include "suite/host/clock.h"
#include "suite/runtime/config.h"
#include "suite/screen/screen.h"

// Holds the fixed texts and boxes of the run's screens, picks their colours, waits for keys and
// reports failures. A text entry is column, row and text, and "0" ends the list. A box entry is -1
// for a horizontal line (left, right, row) or -2 and -3 for the left and right sides (column, top,
// bottom), and a row of zeros ends the table. ReportStartFailure builds its lines for ShowFailure,
// which draws them in BoxAttr's colour and waits in ReadRawKey.
const char* const kRefusalText[] = {
    "21,12,            - E R R O R -             ",
    "21,13,                                      ",
    "21,14, Re-organisation of your DataBase can ",
    "21,15, ONLY be run from the Main Computer   ",
    "0",
};

// The 41 characters from column 20 end at column 60, and rows 9 to 17 lie just inside
// kConfirmationBox (columns 19 and 61, rows 8 and 18), so text and box have to move together.
const char* const kConfirmationText[] = {
    "20,09,                                         ",
    "20,10, DELETE ALL RECORDS MARKED FOR DELETION  ",
    "20,11, is what you have requested the computer ",
    "20,12, to do. No software process may be run   ",
    "20,13, on either this computer or any terminal ",
    "20,14, connected to it until completion.       ",
    "20,15, A DATABASE SECURITY COPY HAS BEEN TAKEN ",
    "20,16, BEFORE CONTINUING !...!  Confirm  Y/N   ",
    "20,17,                                         ",
    "0",
};

const char* const kProgressText[] = {
    "21,05,        DATA BASE REORGANISATION       ",
    "21,06,                                       ",
    "21,07,      Number of Client Records         ",
    "21,08,                                       ",
    "21,09,      Input                            ",
    "21,10,      Output                           ",
    "21,11,      Deleted                          ",
    "21,12,                                       ",
    "0",
};

const char* const kFirstOptionText[] = {
    "11,16, Whilst the re-organisation program is running you may ",
    "11,17, wish to Delete all Quotations that are Over 3 Months  ",
    "11,18, old. Press Y to confirm or any other key to ignore.   ",
    "0",
};

const char* const kSecondOptionText[] = {
    "13,20, Where previous quotation only records have been deleted ",
    "13,21, the address record will have remained. You may wish to  ",
    "13,22, delete these from your database, if so press Y now.     ",
    "0",
};

const LineEntry kScreenFrame[] = {
    {-1, 1, 80, 2}, {-1, 1, 80, 24}, {-1, 1, 80, 22}, {-2, 1, 2, 24}, {-3, 80, 2, 24}, {0, 0, 0, 0},
};
const LineEntry kProgressBox[] = {
    {-1, 20, 60, 4}, {-1, 20, 60, 13}, {-2, 20, 4, 13}, {-3, 60, 4, 13}, {0, 0, 0, 0},
};
const LineEntry kConfirmationBox[] = {
    {-1, 19, 61, 8}, {-1, 19, 61, 18}, {-2, 19, 8, 18}, {-3, 61, 8, 18}, {0, 0, 0, 0},
};
const LineEntry kFirstOptionBox[] = {
    {-1, 10, 66, 15}, {-1, 10, 66, 19}, {-2, 10, 15, 19}, {-3, 66, 15, 19}, {0, 0, 0, 0},
};
// The top line shares row 19 with the bottom line of kFirstOptionBox, and the sides cross the
// frame's line at row 22.
const LineEntry kSecondOptionBox[] = {
    {-1, 12, 70, 19}, {-1, 12, 70, 23}, {-2, 12, 19, 23}, {-3, 70, 19, 23}, {0, 0, 0, 0},
};

bool IsColourDisplay() {
    return Config.DisplayType == 3 || Config.DisplayType == 4;
}

uint16_t BoxAttr(uint16_t colourAttr) {
    return IsColourDisplay() ? colourAttr : Config.ColourSet[Highlight];
}

uint16_t RoleAttr(int role) {
    return Config.ColourSet[role];
}

KeyEvent ReadRawKey() {
    // Starts at zero, which the loop takes as no key yet.
    KeyEvent key{0, 0};
    for (;;) {
        PollKey(&key);
        if (key.Extended != 0 || key.Code != 0) return key;
        // Between polls the wait rests, so that it keeps no processor busy.
        host::Pause(10);
    }
}

namespace {

// The failure box: columns 11 to 70, from row 9 down; a box of more than
// eleven lines starts higher, as far up as row 3, so that its end stays
// above the key line.
constexpr int kBoxLeft = 11;
constexpr int kBoxRight = 70;
constexpr int kBoxTop = 9;
constexpr int kHighestBoxTop = 3;
// Between the sides lie 58 columns (12 to 69); a space at each end leaves 56 for text.
constexpr int kTextWidth = kBoxRight - kBoxLeft - 3;
constexpr int kLinesFromBoxTop = 11;
// 11 + 9 - 3 = 17 lines.
constexpr int kMaxLines = kLinesFromBoxTop + kBoxTop - kHighestBoxTop;

}  // namespace

void ShowFailure(const char* const* lines) {
    int given = 0;
    while (lines[given] != nullptr) ++given;
    // More lines than the screen holds: the first ones and the last two
    // (the blank and what to press), so the box always says how to go on.
    const int count = given < kMaxLines ? given : kMaxLines;
    const auto lineAt = [&](int i) {
        // With 20 lines given, count is 17: i = 0 to 14 show lines[0] to lines[14], and i = 15 and
        // 16 show lines[18] and lines[19].
        return i < count - 2 || given <= kMaxLines ? lines[i] : lines[given - (count - i)];
    };
    const int top = count > kLinesFromBoxTop ? kBoxTop - (count - kLinesFromBoxTop) : kBoxTop;
    const int bottom = top + count + 3;
    const LineEntry box[] = {
        {-1, kBoxLeft, kBoxRight, static_cast<int16_t>(top)},
        {-1, kBoxLeft, kBoxRight, static_cast<int16_t>(bottom)},
        {-2, kBoxLeft, static_cast<int16_t>(top), static_cast<int16_t>(bottom)},
        {-3, kBoxRight, static_cast<int16_t>(top), static_cast<int16_t>(bottom)},
        {0, 0, 0, 0},
    };
    SetTextAttr(BoxAttr(kConfirmationAttr));
    HideCursor();
    char row[kTextWidth + 3];
    for (int r = top + 1; r < bottom; ++r) {
        const int line = r - top - 2;  // a blank row above and below the lines
        const char* text = line >= 0 && line < count ? lineAt(line) : "";
        // Pads or cuts the text to 56, so each row repaints all 58 inner columns and nothing of
        // the earlier screen shows through. The buffer holds exactly these and the end zero.
        std::snprintf(row, sizeof row, " %-*.*s ", kTextWidth, kTextWidth, text);
        PlaceCursor(kBoxLeft + 1, static_cast<uint16_t>(r));
        WriteText(row);
    }
    DrawLines(box);
    ErrorBeep();
    ReadRawKey();
    UnderlineCursor();
}

int ReportStartFailure(const char* program) {
    char first[64];
    // The 22 characters after the name leave 34 of the box's 56 for it; with a longer name the end
    // of the sentence is cut off.
    std::snprintf(first, sizeof first, "%s could not be started.", program);
    const char* const lines[] = {
        first,   "Check that the program file is in this directory.",
        "",      "Press any key to end KLENDO.",
        nullptr,
    };
    ShowFailure(lines);
    return 2;
}
