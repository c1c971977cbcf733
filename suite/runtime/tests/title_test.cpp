// The top row of a screen and the status lines: DateText, DrawBanner,
// DrawClock and DrawFreeMemory, in both library builds. StartScreen, which
// the forms hook into, is tested with the forms
// (suite/forms/tests/start_screen_test.cpp).
#include <string>

#include "suite/runtime/tests/runtime_fixture.h"

namespace {

using runtimetest::ScreenTest;

// Sets the fake clock and the runtime's globals, calls the drawing functions and reads characters
// and attributes back from text memory. The fixture resets those globals before each test, so a
// test may change them without restoring them. Within one test they carry over, so loops over
// builds set what they depend on in each pass.
class TitleTest : public ScreenTest {};

// The year is taken modulo 100 and padded with a space, not a zero: 2005 gives 5, shown as " 5",
// so the text stays eight characters long.
TEST_F(TitleTest, DateTextIsDayMonthAndTwoYearCharacters) {
    struct Case {
        int year, month, day;
        const char* expected;
    } cases[] = {
        {1993, 3, 5, "05/03/93"},
        {2005, 3, 5, "05/03/ 5"},
        {2000, 12, 31, "31/12/ 0"},
        {2026, 1, 9, "09/01/26"},
    };
    for (const Case& c : cases) {
        clock.now = {c.year, c.month, c.day, 10, 0, 0, 0};
        MakeDateText();
        EXPECT_STREQ(DateText, c.expected);
    }
}

TEST_F(TitleTest, BannerAndDateOnTheTopRow) {
    clock.now = {1993, 3, 5, 10, 0, 0, 0};
    // DrawBanner writes DateText as it stands, so the text must be made from the clock first.
    MakeDateText();
    DrawBanner();
    EXPECT_EQ(Chars(35, 1, 10), "Roadvantix");
    EXPECT_EQ(AttrAt(35, 1), Colour(Normal));
    EXPECT_EQ(Chars(2, 1, 8), "05/03/93");
    EXPECT_EQ(AttrAt(2, 1), Colour(Bright));
}

// The fixture's reset leaves ClockPos at column 0, which is what switches the clock off here.
TEST_F(TitleTest, ClockOffDrawsNothingAndLeavesTheCursor) {
    PlaceCursor(12, 7);
    std::vector<uint8_t> before = Cells();
    DrawClock();
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(CursorColumn(), 12);
    EXPECT_EQ(CursorRow(), 7);
}

TEST_F(TitleTest, ClockPutsTheCursorBackInTheField) {
    ClockPos = {71, 24};
    PlaceCursorKept(30, 12);
    // Set after the cursor is placed, so the last check shows that drawing in Bright leaves the
    // caller's attribute in force.
    SetTextAttr(0x1F);
    clock.now = {2026, 12, 20, 7, 3, 59, 0};
    DrawClock();
    EXPECT_EQ(Chars(71, 24, 8), "07:03:59");
    EXPECT_EQ(AttrAt(71, 24), Colour(Bright));
    EXPECT_EQ(CursorColumn(), 30);
    EXPECT_EQ(CursorRow(), 12);
    EXPECT_EQ(GetTextAttr(), 0x1F);
}

TEST_F(TitleTest, OnlyTheConversionBuildRedrawsTheDateAtMidnight) {
    for (LibraryVariant build : {KlendoLibrary, TarbenLibrary}) {
        LibraryBuild = build;
        ClockPos = {71, 24};
        clock.now = {2026, 12, 20, 23, 59, 59, 0};
        MakeDateText();
        DrawBanner();
        // The banner is not drawn again after midnight, so a new date in row 1 can only come from
        // DrawClock.
        clock.now = {2026, 12, 21, 0, 0, 0, 0};
        DrawClock();
        bool tarben = build == TarbenLibrary;
        EXPECT_STREQ(DateText, tarben ? "21/12/26" : "20/12/26");
        EXPECT_EQ(Chars(2, 1, 8), tarben ? "21/12/26" : "20/12/26");
        EXPECT_EQ(AttrAt(2, 1), Colour(Bright));
    }
}

TEST_F(TitleTest, FreeMemoryColumnByBuildAndHandBackMode) {
    struct Case {
        LibraryVariant build;
        int16_t handBack;
        int column;  // 0: nothing drawn
    } cases[] = {
        {KlendoLibrary, 0, 65}, {KlendoLibrary, 1, 65}, {KlendoLibrary, 2, 65},
        {TarbenLibrary, 0, 65}, {TarbenLibrary, 1, 66}, {TarbenLibrary, 2, 0},
    };
    clock.freeMemory = 398016;
    for (const Case& c : cases) {
        // Wipes the previous case's number; otherwise the case that draws nothing would find the
        // 398016 left at column 66.
        ClearWindow(Colour(Normal));
        LibraryBuild = c.build;
        HandBackMode = c.handBack;
        DrawFreeMemory();
        std::string where =
            "build " + std::to_string(c.build) + " mode " + std::to_string(c.handBack);
        if (c.column == 0) {
            EXPECT_EQ(Chars(60, 23, 15), std::string(15, ' ')) << where;
            continue;
        }
        // Reading starts one cell early and takes in the blank on either side, so a number shifted
        // by one column fails.
        EXPECT_EQ(Chars(c.column - 1, 23, 8), " 398016 ") << where;
        EXPECT_EQ(AttrAt(c.column, 23), Colour(Bright)) << where;
    }
}

TEST_F(TitleTest, FreeMemoryBeyondThirtyTwoBitsShowsTheLargestCount) {
    // Above 4294967295, the largest 32-bit count; cut to 32 bits it would show 1705032704 instead.
    clock.freeMemory = 6000000000L;
    DrawFreeMemory();
    EXPECT_EQ(Chars(65, 23, 10), "4294967295");
}

}  // namespace
