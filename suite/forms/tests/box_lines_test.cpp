// Box lines from LineEntry tables, window-relative and absolute, and the
// drop shadow's attribute.
#include <string>
#include <vector>

#include "suite/forms/tests/screen_fixture.h"

namespace {

using formtest::ScreenTest;

// Double lines: horizontal, vertical, corners, tees.
constexpr uint8_t H = 205, V = 186, TL = 201, TR = 187, TT = 203, BL = 200, BR = 188, BT = 202;

// A character expected at a 1-based screen position.
struct Cell {
    int column, row;
    uint8_t c;
};

class BoxLinesTest : public ScreenTest {
  protected:
    // The text memory's characters with only these cells drawn on a blank
    // screen.
    std::vector<uint8_t> Expected(const std::vector<Cell>& cells) const {
        std::vector<uint8_t> chars(80 * 25, ' ');
        // Cells are stored row by row from index 0, so column 10 on row 4 lands at 3 * 80 + 9 =
        // 249.
        for (const Cell& cell : cells) chars[(cell.row - 1) * 80 + cell.column - 1] = cell.c;
        return chars;
    }
    std::vector<uint8_t> Drawn() const {
        std::vector<uint8_t> chars;
        // Rows form the outer loop so that the order matches the indexing in Expected and the two
        // vectors compare directly.
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) chars.push_back(CharAt(column, row));
        return chars;
    }
};

// Compares the whole screen after each small table, so a stray cell fails the test as surely as a
// missing one. The large frame is sampled at chosen cells instead.
TEST_F(BoxLinesTest, TablesDrawTheirCellsAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<LineEntry> table;  // the end entry is added
        std::vector<Cell> cells;
    } cases[] = {
        {"end entry first", {}, {}},
        {"empty horizontal", {{-1, 5, 5, 3}}, {}},
        {"one horizontal", {{-1, 5, 6, 3}}, {{5, 3, H}}},
        {"backwards horizontal", {{-1, 8, 5, 3}}, {}},
        {"left edge of two rows", {{-2, 10, 4, 5}}, {{10, 4, TL}, {10, 5, BL}}},
        {"left edge", {{-2, 10, 4, 7}}, {{10, 4, TL}, {10, 5, V}, {10, 6, V}, {10, 7, BL}}},
        {"right edge", {{-3, 10, 4, 6}}, {{10, 4, TR}, {10, 5, V}, {10, 6, BR}}},
        {"divider", {{-4, 10, 4, 6}}, {{10, 4, TT}, {10, 5, V}, {10, 6, BT}}},
        {"plain vertical", {{7, 10, 4, 7}}, {{10, 5, V}, {10, 6, V}}},
        {"upside-down edge: corners only", {{-2, 10, 6, 4}}, {{10, 6, TL}, {10, 4, BL}}},
        {"later entries win",
         {{-1, 1, 80, 2}, {-1, 1, 80, 24}, {-1, 1, 80, 22}, {-2, 1, 2, 24}, {-3, 80, 2, 24}},
         {}},
    };
    // Taken by non-const reference because the end entry is appended to the case's own table.
    for (Case& c : cases) {
        ClearWindow(Colour(Normal));
        // The lines must pick up this attribute, which is checked below on each listed cell.
        SetTextAttr(0x1B);
        c.table.push_back({0, 0, 0, 0});
        DrawLines(c.table.data());
        // This case is recognised by its name and lists no cells; renaming it in one place only
        // would compare its frame with a blank screen.
        if (std::string(c.name) != "later entries win") {
            EXPECT_EQ(Drawn(), Expected(c.cells)) << c.name;
            for (const Cell& cell : c.cells)
                EXPECT_EQ(AttrAt(cell.column, cell.row), 0x1B) << c.name;
            continue;
        }
        // The reorganisation program's outer frame.
        EXPECT_EQ(CharAt(1, 2), TL);
        // The horizontal lines stop at column 79, so this corner comes from the right edge alone.
        EXPECT_EQ(CharAt(80, 2), TR);
        EXPECT_EQ(CharAt(1, 24), BL);
        EXPECT_EQ(CharAt(80, 24), BR);
        // The row 22 line put a horizontal character here first, and the left edge, later in the
        // table, replaced it.
        EXPECT_EQ(CharAt(1, 22), V);
        EXPECT_EQ(CharAt(80, 22), V);
        EXPECT_EQ(CharAt(40, 22), H);
        EXPECT_EQ(CharAt(79, 24), H);
        EXPECT_EQ(CharAt(40, 23), ' ');
        EXPECT_EQ(CharAt(1, 25), ' ');
    }
}

TEST_F(BoxLinesTest, WindowAndScreenPositions) {
    ScreenSetup setup = {{4000, 200, 0, 0, 0, 0, 0, 0}, 3};
    ASSERT_EQ(InitScreen(&setup), kScreenDone);
    WindowGeometry whole = {1, 1, 80, 25, 1, 1, 80, 25, kShapeUnderline, 0x17};
    WindowGeometry inner = {11, 6, 20, 5, 11, 6, 20, 5, kShapeUnderline, 0x17};
    FrameStyle none = {};
    uint8_t one = 1, two = 2;
    ASSERT_EQ(OpenWindow(&whole, &none, &one), kScreenDone);
    // Opened last, so inner is the window that DrawLines positions are relative to.
    ASSERT_EQ(OpenWindow(&inner, &none, &two), kScreenDone);
    // Two horizontal cells at columns 1 and 2, a gap at column 3, and a right edge of two rows at
    // column 4, which is just its two corners.
    const LineEntry table[] = {{-1, 1, 3, 1}, {-3, 4, 1, 2}, {0, 0, 0, 0}};
    DrawLines(table);
    // Window cell (1,1) is screen cell (11,6), so the table moves by 10 columns and 5 rows, and
    // its lower corner goes from (4,2) to (14,7).
    EXPECT_EQ(Chars(11, 6, 4), std::string({char(H), char(H), ' ', char(TR)}));
    EXPECT_EQ(CharAt(14, 7), BR);
    // The same table with inner still open now lands at the screen's own top-left corner.
    DrawScreenLines(table);
    EXPECT_EQ(Chars(1, 1, 4), std::string({char(H), char(H), ' ', char(TR)}));
    EXPECT_EQ(CharAt(4, 2), BR);
}

TEST_F(BoxLinesTest, ShadowGreysTheBottomRowAndTwoRightColumns) {
    struct Case {
        uint16_t backdrop;
        uint8_t shadow;
    } cases[] = {{0x10, 0x07}, {0x00, 0x07}, {0x03, 0x37}};
    // The expected values show the backdrop's low hex digit becoming the background: 0x03 gives
    // 0x37, while 0x10 and 0x00 both give 0x07.
    for (const Case& c : cases) {
        ClearWindow(0x4E);
        SetTextAttr(0x4E);
        PlaceCursor(1, 9);
        // Puts known characters under the shadow's bottom row: column 1 holds 0, column 12 holds B
        // and column 20 holds J.
        WriteText("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        Config.ColourSet[Backdrop] = c.backdrop;
        DrawShadow(10, 20, 5, 9);
        // The scan goes beyond the rectangle on each side, so shading that spills over its edges
        // is caught too.
        for (int column = 1; column <= 22; ++column) {
            for (int row = 4; row <= 10; ++row) {
                bool shaded = (row == 9 && column >= 12 && column <= 20) ||
                              ((column == 19 || column == 20) && row >= 6 && row <= 9);
                EXPECT_EQ(AttrAt(column, row), shaded ? c.shadow : 0x4E)
                    << "backdrop " << c.backdrop << " at " << column << "," << row;
            }
        }
        // The shaded cells of the bottom row must keep their characters, with only the attribute
        // changed.
        EXPECT_EQ(Chars(12, 9, 9), "BCDEFGHIJ");
    }
}

}  // namespace
