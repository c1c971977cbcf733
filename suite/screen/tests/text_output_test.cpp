// Text output: the "(" ")" highlight, window-mode wrap and scroll, screen
// mode, cursor placement, clearing to the line end and scrolling regions.
#include "suite/screen/tests/screen_fixture.h"

namespace {

// The tests write into window 2, a small framed window over a painted screen, and then inspect the
// text memory, the hardware cursor and the live window state. Window 1 lies beneath it and covers
// the whole screen. Positions given to PlaceCursor count from 1 inside the inner area and those
// given to PlaceScreenCursor from 1 on the screen, while the hardware cursor counts from 0 on the
// screen, so many expected values convert between them.
class TextOutputTest : public ScreenTest {
  protected:
    // A framed window whose inner area is columns 11-20, rows 6-8.
    void SetUp() override {
        // The base set-up comes first because it installs the fake clock; InitScreen, called in
        // StartWholeScreen, must then run before window 2 can be opened.
        ScreenTest::SetUp();
        StartWholeScreen();
        ASSERT_EQ(Open(2, Framed(10, 5, 12, 5, 0x17)), kScreenDone);
    }
    // These follow from the Open call above and must change with it: the frame takes one cell on
    // each side, so left is 10 + 1, top 5 + 1, width 12 - 2 and height 5 - 2.
    static constexpr int kLeft = 11, kTop = 6, kWidth = 10, kHeight = 3;

    // The live state counts from 0; adding 1 gives numbers that compare directly with PlaceCursor
    // arguments.
    static std::pair<int, int> Output() {
        return {LiveWindow().OutputColumn + 1, LiveWindow().OutputRow + 1};
    }
};

// The parentheses stay in the text, and the pair that switches the highlight is itself written
// plain. A second "(" inside a highlight is ordinary highlighted text, and a ")" without an
// opening one changes nothing. With 0x1F the intensity bit is already set, so 0x1F | 0x08 is the
// same value and no difference can show.
TEST_F(TextOutputTest, TextBetweenParenthesesIsHighlighted) {
    // In the expected attributes 'n' is the text attribute, 'h' the same
    // with high intensity.
    struct Case {
        uint8_t attr;
        const char* text;
        const char* attrs;
    } cases[] = {
        {0x17, "ab(cd)ef", "nnnhhnnn"},
        {0x17, "a)b", "nnn"},
        {0x17, "((x)y", "nhhnn"},
        {0x17, "(", "n"},
        {0x1F, "a(b)c", "nnnnn"},
        {0x70, "Esc(F1)", "nnnnhhn"},
        // Longer plain stretches before and after a highlight.
        {0x17, "Save (Yes)", "nnnnnnhhhn"},
        {0x17, "(a)bcdefg", "nhnnnnnnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetTextAttr(c.attr);
        // Each case starts at the inner left edge of the first row. The longest text has 10
        // characters, just the inner width, so no character wraps.
        ASSERT_EQ(PlaceCursor(1, 1), kScreenDone);
        ASSERT_EQ(WriteText(c.text), kScreenDone);
        EXPECT_EQ(Text(kLeft, kTop, static_cast<int>(strlen(c.text))), c.text);
        for (int i = 0; c.attrs[i] != 0; ++i)
            EXPECT_EQ(At(kLeft + i, kTop), c.attrs[i] == 'h' ? (c.attr | 0x08) : c.attr) << i;
    }
}

TEST_F(TextOutputTest, UnclosedParenthesisEndsWithItsString) {
    SetTextAttr(0x17);
    ASSERT_EQ(PlaceCursor(1, 1), kScreenDone);
    ASSERT_EQ(WriteText("a(b"), kScreenDone);
    ASSERT_EQ(WriteText("c"), kScreenDone);
    // The row now holds "a(bc": b at offset 2 is bright, but c at offset 3 is plain because the
    // highlight does not carry over to the next WriteText call.
    EXPECT_EQ(At(kLeft + 2, kTop), 0x1F);
    EXPECT_EQ(At(kLeft + 3, kTop), 0x17);
}

TEST_F(TextOutputTest, TextAttributeZeroWritesInLightGrey) {
    SetTextAttr(0);
    ASSERT_EQ(PlaceCursor(1, 1), kScreenDone);
    ASSERT_EQ(WriteText("x(y)"), kScreenDone);
    EXPECT_EQ(At(kLeft, kTop), 0x07);
    EXPECT_EQ(At(kLeft + 2, kTop), 0x0F);
    // The attribute reads back as 7 rather than the 0 that was set.
    EXPECT_EQ(GetTextAttr(), 7);
    // Just the low byte is kept, so 0x1234 becomes 0x34.
    SetTextAttr(0x1234);
    EXPECT_EQ(GetTextAttr(), 0x34);
}

TEST_F(TextOutputTest, WindowModeWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    SetTextAttr(0x1E);
    // Column 8 of 10 leaves three cells, so "abc" fits and "de" goes to the next row, with the
    // output position ending at column 3.
    ASSERT_EQ(PlaceCursor(8, 1), kScreenDone);
    ASSERT_EQ(WriteText("abcde"), kScreenDone);
    EXPECT_EQ(Text(kLeft + 7, kTop, 3), "abc");
    EXPECT_EQ(Text(kLeft, kTop + 1, 2), "de");
    EXPECT_EQ(Output(), std::make_pair(3, 2));
    EXPECT_EQ(HardwareCursor(), std::make_pair(kLeft - 1 + 2, kTop - 1 + 1));

    // Filling the last row exactly scrolls the inner area up one line and
    // leaves the output position at column 1 of the blank last row.
    ASSERT_EQ(PlaceCursor(1, 3), kScreenDone);
    ASSERT_EQ(WriteText("0123456789"), kScreenDone);
    // "de" was on the second row and has moved up to the first, which shows that the scroll came
    // with the tenth character and did not wait for an eleventh.
    EXPECT_EQ(Text(kLeft, kTop, 2), "de");
    EXPECT_EQ(Text(kLeft, kTop + 1, 10), "0123456789");
    // The freed row is blanked in the window's fill attribute 0x17, not in the text attribute
    // 0x1E.
    EXPECT_TRUE(Blank(kLeft, kTop + 2, kWidth, 1, 0x17));
    EXPECT_EQ(Output(), std::make_pair(1, 3));
    EXPECT_EQ(HardwareCursor(), std::make_pair(kLeft - 1, kTop - 1 + 2));
    // The frame and the screen around the window are untouched.
    EXPECT_EQ(Ch(10, 6), 186);
    EXPECT_EQ(Ch(21, 8), 186);
    EXPECT_EQ(Ch(10, 5), 201);
}

TEST_F(TextOutputTest, CarriageReturnAndLineFeedInWindowMode) {
    struct Case {
        const char* what;
        int column, row;  // PlaceCursor
        const char* text;
        int endColumn, endRow;
        bool scrolled;
    } cases[] = {
        {"LF moves down, keeps the column", 4, 1, "\n", 4, 2, false},
        {"LF on the last row scrolls", 4, 3, "\n", 4, 3, true},
        {"CR returns to column 1", 6, 2, "xy\r", 1, 2, false},
        {"CR LF starts the next line", 6, 2, "xy\r\nz", 2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first removes what earlier cases wrote, so "top" on the first row can only come
        // from this case.
        ClearWindow(0x17);
        ASSERT_EQ(PlaceCursor(1, 1), kScreenDone);
        ASSERT_EQ(WriteText("top"), kScreenDone);
        ASSERT_EQ(PlaceCursor(c.column, c.row), kScreenDone);
        ASSERT_EQ(WriteText(c.text), kScreenDone);
        EXPECT_EQ(Output(), std::make_pair(c.endColumn, c.endRow));
        // Both terms count from 1 and the cursor from 0, hence the 2: end column 4 gives 11 - 2 +
        // 4 = 13.
        EXPECT_EQ(HardwareCursor(), std::make_pair(kLeft - 2 + c.endColumn, kTop - 2 + c.endRow));
        EXPECT_EQ(Text(kLeft, kTop, 3) == "top", !c.scrolled);
    }
    // Checks the last case: z stands in column 1 of the third row, reached without a scroll.
    EXPECT_EQ(Ch(kLeft, kTop + 2), 'z');
}

TEST_F(TextOutputTest, ScreenModeWritesAlongTheScreenAndLeavesTheWindowAlone) {
    // Gives the window a known output position, so the later checks for (3, 2) can show that
    // screen-mode output does not move it.
    ASSERT_EQ(PlaceCursor(3, 2), kScreenDone);
    SetTextAttr(0x4F);
    // Three cells remain on row 3 from column 78, which take a, b and the LF glyph.
    ASSERT_EQ(PlaceScreenCursor(78, 3), kScreenDone);
    EXPECT_EQ(OutputMode(), kScreenMode);
    ASSERT_EQ(WriteText("ab\ncd"), kScreenDone);
    // No wrap inside the window: text runs on to column 1 of the next row,
    // and LF is the glyph of character 10.
    EXPECT_EQ(Text(78, 3, 3), "ab\n");
    EXPECT_EQ(Text(1, 4, 2), "cd");
    EXPECT_EQ(At(1, 4), 0x4F);
    EXPECT_EQ(HardwareCursor(), std::make_pair(77, 2));  // still at the first character
    EXPECT_EQ(Output(), std::make_pair(3, 2));

    ASSERT_EQ(PlaceScreenCursor(40, 12), kScreenDone);
    ASSERT_EQ(WriteText("12345\rX"), kScreenDone);
    EXPECT_EQ(Text(1, 12, 1), "X");
    EXPECT_EQ(Text(40, 12, 5), "12345");
    // Unlike plain text, a CR does move the hardware cursor in screen mode, here to column 1 of
    // row 12, where X is then written.
    EXPECT_EQ(HardwareCursor(), std::make_pair(0, 11));
    EXPECT_EQ(OutputMode(), kScreenMode);
    EXPECT_EQ(Output(), std::make_pair(3, 2));

    // Text past the last cell of the screen is dropped.
    ASSERT_EQ(PlaceScreenCursor(79, 25), kScreenDone);
    // Only two cells are left from column 79 of the last row, so z has no place.
    ASSERT_EQ(WriteText("xyz"), kScreenDone);
    EXPECT_EQ(Text(79, 25, 2), "xy");

    // PlaceCursor goes back to window mode at the window's position.
    ASSERT_EQ(PlaceCursor(3, 2), kScreenDone);
    ASSERT_EQ(WriteText("w"), kScreenDone);
    EXPECT_EQ(Ch(kLeft + 2, kTop + 1), 'w');
}

TEST_F(TextOutputTest, PositionsOutsideTheWindowOrScreenAreRefused) {
    ASSERT_EQ(PlaceCursor(2, 2), kScreenDone);
    const Screen before = Snapshot();
    const auto cursor = HardwareCursor();
    // Each pair breaks a single bound of the 10 by 3 inner area, so every limit is tested by
    // itself.
    const std::pair<int, int> outsideWindow[] = {{0, 1}, {1, 0}, {kWidth + 1, 1}, {1, kHeight + 1}};
    for (auto [column, row] : outsideWindow) {
        SCOPED_TRACE(testing::Message() << column << "," << row);
        EXPECT_EQ(PlaceCursor(column, row), kScreenRefused);
    }
    const std::pair<int, int> outsideScreen[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}};
    for (auto [column, row] : outsideScreen) {
        SCOPED_TRACE(testing::Message() << column << "," << row);
        EXPECT_EQ(PlaceScreenCursor(column, row), kScreenRefused);
    }
    EXPECT_EQ(Output(), std::make_pair(2, 2));
    EXPECT_EQ(HardwareCursor(), cursor);
    EXPECT_EQ(OutputMode(), kWindowMode);
    EXPECT_EQ(WriteText(nullptr), kScreenRefused);
    EXPECT_EQ(Snapshot(), before);
    // The low byte of each coordinate counts.
    EXPECT_EQ(PlaceCursor(256 + 3, 1), kScreenDone);
    // 256 + 3 has the low byte 3, so it is accepted as column 3.
    EXPECT_EQ(Output(), std::make_pair(3, 1));
}

TEST_F(TextOutputTest, TextGoesToTheOutputPositionOfAJustOpenedWindow) {
    ASSERT_EQ(PlaceCursor(5, 3), kScreenDone);
    ASSERT_EQ(Open(3, Framed(40, 10, 12, 5, 0x70)), kScreenDone);
    SetTextAttr(0x70);
    ASSERT_EQ(WriteText("new"), kScreenDone);
    EXPECT_EQ(Text(41, 11, 3), "new");
    // These are the cells at window 2's own output position, screen columns 15 to 17 of row 8,
    // which window 3 does not cover; they would hold "new" if the old position were still in use.
    EXPECT_TRUE(Blank(kLeft + 4, kTop + 2, 3, 1, 0x17));
}

TEST_F(TextOutputTest, ClearToLineEndInBothModes) {
    // The last case uses 81 to 80 for an empty range: the width is 0, the blank check is skipped,
    // and the comparison on the left covers all 80 columns.
    struct Case {
        const char* what;
        bool screenMode;
        int column, row;
        int clearedFrom, clearedTo;  // screen columns blanked on that row
        int screenRow;
    } cases[] = {
        {"window: to the inner right edge", false, 4, 2, kLeft + 3, kLeft + kWidth - 1, kTop + 1},
        {"window: last column only", false, kWidth, 3, kLeft + kWidth - 1, kLeft + kWidth - 1,
         kTop + 2},
        {"screen: through column 79", true, 70, 20, 70, 79, 20},
        {"screen: column 80 is never cleared", true, 80, 21, 81, 80, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Painting again makes every cell non-blank, so cleared cells stand out. It touches the
        // text memory alone, and the window state stays.
        Paint();
        const Screen before = Snapshot();
        ASSERT_EQ(c.screenMode ? PlaceScreenCursor(c.column, c.row) : PlaceCursor(c.column, c.row),
                  kScreenDone);
        // Taken after placing, since the clearing itself must leave the cursor where it is.
        const auto cursor = HardwareCursor();
        ASSERT_EQ(ClearToLineEnd(), kScreenDone);
        const int width = c.clearedTo - c.clearedFrom + 1;
        EXPECT_TRUE(width <= 0 || Blank(c.clearedFrom, c.screenRow, width, 1, 0x17));
        EXPECT_TRUE(Same(before, 1, c.screenRow, c.clearedFrom - 1, 1));
        EXPECT_TRUE(Same(before, c.clearedTo + 1, c.screenRow, 80 - c.clearedTo, 1));
        EXPECT_TRUE(Same(before, 1, c.screenRow + 1, 80, 25 - c.screenRow));
        EXPECT_EQ(HardwareCursor(), cursor);
        EXPECT_EQ(OutputMode(), c.screenMode ? kScreenMode : kWindowMode);
    }
}

TEST_F(TextOutputTest, ScrollRegionMovesOneLineAndBlanksTheFreedLine) {
    const Screen before = Snapshot();
    ASSERT_EQ(PlaceCursor(2, 2), kScreenDone);
    const auto cursor = HardwareCursor();

    // The corners are inclusive, so columns 30 to 60 make 31 cells. The last argument picks the
    // direction, 7 for down and 6 for up.
    ASSERT_EQ(ScrollRegion(30, 5, 60, 10, 7), kScreenDone);
    EXPECT_TRUE(Blank(30, 5, 31, 1, 0x17));
    for (int row = 6; row <= 10; ++row) {
        SCOPED_TRACE(row);
        // Each row must hold what the row above held before. Row 6 is compared with old row 5,
        // which starts at byte 4 * 160, hence row - 2; 29 * 2 is the offset of column 30.
        EXPECT_EQ(std::memcmp(Cell(30, row), before.data() + (row - 2) * 160 + 29 * 2, 31 * 2), 0);
    }
    // This and the next two checks cover the rows below the region and the strips to its right and
    // left.
    EXPECT_TRUE(Same(before, 1, 11, 80, 15));
    EXPECT_TRUE(Same(before, 61, 5, 20, 6));
    EXPECT_TRUE(Same(before, 22, 5, 8, 6));

    // Up again: rows 5 to 9 are back as they were and row 10 is blank.
    ASSERT_EQ(ScrollRegion(30, 5, 60, 10, 6), kScreenDone);
    EXPECT_TRUE(Same(before, 30, 5, 31, 5));
    EXPECT_TRUE(Blank(30, 10, 31, 1, 0x17));
    EXPECT_EQ(Output(), std::make_pair(2, 2));
    EXPECT_EQ(HardwareCursor(), cursor);
    EXPECT_EQ(OutputMode(), kWindowMode);

    const Screen screen = Snapshot();
    // Each entry has one thing wrong: a direction other than 6 or 7, a left edge of 0, a right
    // edge past 80, a bottom past 25, or a top below the bottom.
    const std::array<uint16_t, 5> refused[] = {{30, 5, 60, 10, 5}, {30, 5, 60, 10, 8},
                                               {0, 5, 60, 10, 6},  {30, 5, 81, 10, 6},
                                               {30, 5, 60, 26, 7}, {30, 10, 60, 5, 7}};
    for (auto [l, t, r, b, d] : refused) {
        SCOPED_TRACE(testing::Message() << l << "," << t << "," << r << "," << b << "," << d);
        EXPECT_EQ(ScrollRegion(l, t, r, b, d), kScreenRefused);
    }
    EXPECT_EQ(Snapshot(), screen);
}

TEST_F(TextOutputTest, CursorShapesBelongToTheWindow) {
    struct Case {
        void (*set)();
        uint8_t shape;
        int host;
    } cases[] = {{BlockCursor, kShapeBlock, host::kCursorBlock},
                 {HideCursor, kShapeHidden, host::kCursorHidden},
                 {UnderlineCursor, kShapeUnderline, host::kCursorUnderline}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        // A setter must change both the live window's record and the host cursor at once.
        c.set();
        EXPECT_EQ(LiveWindow().CursorShape, c.shape);
        EXPECT_EQ(host::CursorShape(), c.host);
    }
    BlockCursor();
    // Window 1 was opened with the underline shape, so selecting it replaces the block on the
    // host. Window 2 gets its block back because the shape is kept with the window's state.
    ASSERT_EQ(SelectWindow(1), kScreenDone);
    EXPECT_EQ(host::CursorShape(), host::kCursorUnderline);
    ASSERT_EQ(SelectWindow(2), kScreenDone);
    EXPECT_EQ(host::CursorShape(), host::kCursorBlock);
}

}  // namespace
