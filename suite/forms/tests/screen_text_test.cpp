// ScreenText positions and the list routines: drawing, erasing, clearing,
// and the hot-letter marking of choice entries.
#include <string>

#include "suite/forms/tests/screen_fixture.h"

namespace {

using formtest::ScreenTest;

// Checks how an entry such as "05,07,ABC" is split into column, row and text, and how lists of
// them are drawn, erased and blanked. The list routines take entries in order until they meet "0".
// Drawing and erasing change the screen, while ClearFields changes the strings themselves and so
// needs writable buffers.
class ScreenTextTest : public ScreenTest {};

// The column is read at characters 0 and 1, the row at 3 and 4, the text from 6 on. In "5,12,ABC"
// the row is thus read from "2," and gives 2, and the text starts at B. The end entry is shorter
// than that and must still give an empty text.
TEST(ReadScreenText, ColumnAndRowComeFromFixedCharacters) {
    struct Case {
        const char* entry;
        int column, row;
        const char* text;
    } cases[] = {
        {"05,07,ABC", 5, 7, "ABC"},
        {" 5, 7,ABC", 5, 7, "ABC"},
        {"20,10, DELETE ALL", 20, 10, " DELETE ALL"},
        // A one-digit column shifts everything: the row is read from the
        // wrong characters and the text starts one character late.
        {"5,12,ABC", 5, 2, "BC"},
        {"0", 0, 0, ""},
        {"12,03,", 12, 3, ""},
    };
    for (const Case& c : cases) {
        ScreenTextPlace place = ReadScreenText(c.entry);
        EXPECT_EQ(place.column, c.column) << c.entry;
        EXPECT_EQ(place.row, c.row) << c.entry;
        EXPECT_STREQ(place.text, c.text) << c.entry;
    }
}

// Real entries may begin with a 0 as well, as "05,07,ABC" does, so the first character alone does
// not mark the end.
TEST_F(ScreenTextTest, DrawsEveryEntryUpToTheEndEntry) {
    const char* const list[] = {"05,07,ABC", "20,10, Two words", "0", "01,01,not drawn"};
    SetTextAttr(0x1B);
    DrawTextList(list);
    EXPECT_EQ(Chars(5, 7, 3), "ABC");
    EXPECT_EQ(AttrAt(5, 7), 0x1B);
    EXPECT_EQ(Chars(20, 10, 10), " Two words");
    EXPECT_EQ(Chars(1, 1, 3), "   ");
}

TEST_F(ScreenTextTest, AListStartingWithTheEndEntryDrawsNothing) {
    const char* const list[] = {"0", "05,07,ABC"};
    std::vector<uint8_t> before = Cells();
    DrawTextList(list);
    EraseTextList(list);
    EXPECT_EQ(Cells(), before);
}

// The digit 4 stands in column 5, so ABC blanks 4 to 6 and DE, from column 9, blanks 8 and 9; the
// 7 between them stays.
TEST_F(ScreenTextTest, EraseWritesSpacesOverTheTextsOnly) {
    const char* const list[] = {"05,07,ABC", "09,07,DE", "0"};
    PlaceCursor(1, 7);
    WriteText("0123456789ABCDEF");
    EraseTextList(list);
    EXPECT_EQ(Chars(1, 7, 16), "0123   7  ABCDEF");
}

// The position part and the length survive, so the entries can be drawn and edited again.
TEST(ClearFields, BlanksEveryTextPartInMemory) {
    char a[] = "05,07,ABC";
    char b[] = "05,08,hello";
    char end[] = "0";
    char* const list[] = {a, b, end};
    ClearFields(list);
    EXPECT_STREQ(a, "05,07,   ");
    EXPECT_STREQ(b, "05,08,     ");
    EXPECT_STREQ(end, "0");
}

TEST_F(ScreenTextTest, HotLetterModeMarksTheFirstLetterByDisplayType) {
    struct Case {
        int display;
        int first;  // role of the first letter
        int rest;   // role of the rest
    } cases[] = {{1, Bright, Normal}, {2, Bright, Normal}, {3, Normal, Frame}, {4, Normal, Frame}};
    for (const Case& c : cases) {
        formtest::UseDisplay(c.display);
        SetTextAttr(0x70);
        HotLetterMode = 1;
        // The two spaces fall on columns 10 and 11, which puts the P, the letter to be marked, on
        // column 12.
        DrawScreenText("10,04,  Print");
        HotLetterMode = 0;
        EXPECT_EQ(Chars(10, 4, 7), "  Print");
        EXPECT_EQ(AttrAt(10, 4), 0x70) << "leading spaces, display " << c.display;
        EXPECT_EQ(AttrAt(12, 4), Colour(c.first)) << c.display;
        EXPECT_EQ(AttrAt(13, 4), Colour(c.rest)) << c.display;
        EXPECT_EQ(AttrAt(16, 4), Colour(c.rest)) << c.display;
    }
}

}  // namespace
