// The run's screens cell by cell, on a colour and on a monochrome display:
// each box in its attribute (the colour one, or Highlight), the shadows,
// the title and frame attributes, the choices in Bright or Normal, and the
// saved rectangles restored exactly once a question is answered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "klendo/run_steps.h"
#include "klendo/screens.h"
#include "klendo/tests/run_fixture.h"
#include "suite/forms/forms.h"
#include "suite/host/terminal.h"
#include "tests/support/fake_console.h"

namespace {

using Shot = std::vector<uint8_t>;  // the text memory: character, attribute

// The text memory now.
Shot Now() {
    const uint8_t* memory = host::TextMemory();
    return Shot(memory, memory + host::kTextMemorySize);
}

// Screen columns and rows are 1-based here, as the run's texts give them.
uint8_t AttrAt(const Shot& s, int column, int row) {
    return s[((row - 1) * host::kScreenColumns + column - 1) * 2 + 1];
}
std::string TextAt(const Shot& s, int column, int row, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c)
        text += static_cast<char>(s[((row - 1) * host::kScreenColumns + c - 1) * 2]);
    return text;
}
// The cells of a rectangle, for comparing before and after.
Shot Rect(const Shot& s, int left, int top, int right, int bottom) {
    Shot cells;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const std::size_t at = ((r - 1) * host::kScreenColumns + c - 1) * 2;
            cells.push_back(s[at]);
            cells.push_back(s[at + 1]);
        }
    return cells;
}

class RunScreensTest : public ReorganisationTest {
  protected:
    // Every cell of the shadow of the box left..right, top..bottom (the
    // rectangle as passed to DrawShadow) has the shadow attribute.
    static void ExpectShadow(const Shot& s, int left, int right, int top, int bottom) {
        const uint8_t shadow = static_cast<uint8_t>(Config.ColourSet[Backdrop] * 16 + 7);
        for (int c = left + 2; c <= right; ++c) EXPECT_EQ(AttrAt(s, c, bottom), shadow) << c;
        for (int r = top + 1; r <= bottom; ++r) {
            EXPECT_EQ(AttrAt(s, right - 1, r), shadow) << r;
            EXPECT_EQ(AttrAt(s, right, r), shadow) << r;
        }
    }
};

TEST_F(RunScreensTest, BoxesShadowsAndChoicesInTheirAttributes) {
    const struct {
        int displayType;
        bool colour;
    } displays[] = {{4, true}, {3, true}, {1, false}};
    for (const auto& d : displays) {
        SCOPED_TRACE("display type " + std::to_string(d.displayType));
        Config.DisplayType = static_cast<int16_t>(d.displayType);
        std::memcpy(Config.ColourSet, ColourTable(d.displayType), sizeof Config.ColourSet);
        const auto box = [&](uint8_t colourAttr) {
            return d.colour ? colourAttr : static_cast<uint8_t>(Config.ColourSet[Highlight]);
        };
        // Each time the run waits for a key with none queued, a copy of the
        // screen is kept and the next key queued.
        testsupport::FakeConsole console;  // installed over a blank screen
        const std::vector<const char*> keys = {"Y", "y", "n"};
        std::size_t nextKey = 0;
        std::vector<Shot> shots;
        console.whenEmpty = [&] {
            if (nextKey == keys.size()) return;
            shots.push_back(Now());
            EXPECT_EQ(console.PushKeys(keys[nextKey++]), 0);
        };

        DrawMainScreen();
        const Shot main = Now();
        AskConfirmation();
        const Shot afterConfirmation = Now();
        DrawProgressBox();
        const Shot beforeOptions = Now();
        AskOptions();
        ShowChoices();
        const Shot end = Now();
        ASSERT_EQ(shots.size(), 3u);
        const Shot& confirm = shots[0];
        const Shot& first = shots[1];
        const Shot& second = shots[2];

        EXPECT_EQ(TextAt(main, 1, 1, 8), "20/12/26");
        EXPECT_EQ(AttrAt(main, 1, 1), Config.ColourSet[Bright]);
        EXPECT_EQ(AttrAt(main, 1, 2), Config.ColourSet[Frame]);
        EXPECT_EQ(AttrAt(main, 80, 24), Config.ColourSet[Frame]);

        ASSERT_EQ(TextAt(confirm, 21, 16, 39), "BEFORE CONTINUING !...!  Confirm  Y/N  ");
        for (const auto& [column, row] : {std::pair{19, 8}, {61, 18}, {20, 9}, {60, 17}, {40, 12}})
            EXPECT_EQ(AttrAt(confirm, column, row), box(0x4F)) << column << "," << row;
        ExpectShadow(confirm, 19, 63, 8, 19);
        EXPECT_TRUE(Rect(afterConfirmation, 19, 8, 65, 19) == Rect(main, 19, 8, 65, 19));

        EXPECT_EQ(TextAt(beforeOptions, 11, 23, 5), "Key =");
        EXPECT_EQ(AttrAt(beforeOptions, 11, 23), Config.ColourSet[Normal]);
        for (const auto& [column, row] : {std::pair{20, 4}, {60, 13}, {21, 5}, {47, 9}})
            EXPECT_EQ(AttrAt(beforeOptions, column, row), box(0x3F)) << column << "," << row;
        ExpectShadow(beforeOptions, 20, 62, 4, 14);

        ASSERT_EQ(TextAt(first, 12, 16, 5), "Whils");
        for (const auto& [column, row] : {std::pair{10, 15}, {66, 19}, {11, 18}})
            EXPECT_EQ(AttrAt(first, column, row), box(0x7F)) << column << "," << row;
        ASSERT_EQ(TextAt(second, 14, 20, 5), "Where");
        for (const auto& [column, row] : {std::pair{12, 19}, {70, 23}, {13, 22}})
            EXPECT_EQ(AttrAt(second, column, row), box(0x6F)) << column << "," << row;
        EXPECT_EQ(AttrAt(second, 11, 17), box(0x7F));  // the first box stays beneath

        // The options' rectangle is restored, then the choices written over
        // it: 'y' chose the first option, 'n' declined the second.
        EXPECT_EQ(DeleteOldQuotations, 'Y');
        EXPECT_EQ(DeleteAddressOnly, 'N');
        EXPECT_EQ(TextAt(end, 11, 17, 60),
                  "You have selected to delete all quotations over 3 months old");
        EXPECT_EQ(AttrAt(end, 11, 17), Config.ColourSet[Bright]);
        EXPECT_EQ(TextAt(end, 11, 19, 49), "You did not select to delete Address Only records");
        EXPECT_EQ(AttrAt(end, 11, 19), Config.ColourSet[Normal]);
        EXPECT_TRUE(Rect(end, 10, 20, 70, 23) == Rect(beforeOptions, 10, 20, 70, 23));
        EXPECT_TRUE(Rect(end, 10, 15, 70, 16) == Rect(beforeOptions, 10, 15, 70, 16));
    }
}

TEST_F(RunScreensTest, RefusalIsInHighlightWithTwoErrorTones) {
    for (int displayType : {4, 1}) {
        SCOPED_TRACE("display type " + std::to_string(displayType));
        Config.DisplayType = static_cast<int16_t>(displayType);
        std::memcpy(Config.ColourSet, ColourTable(displayType), sizeof Config.ColourSet);
        host::ResetTextMemory();
        console_.tones.clear();
        ErrorBeep();
        const auto one = console_.tones;
        console_.tones.clear();

        DrawRefusal();
        const Shot s = Now();
        auto twice = one;
        twice.insert(twice.end(), one.begin(), one.end());
        EXPECT_TRUE(console_.tones == twice) << one.size();
        EXPECT_EQ(TextAt(s, 21, 14, 38), " Re-organisation of your DataBase can ");
        EXPECT_EQ(TextAt(s, 21, 15, 38), " ONLY be run from the Main Computer   ");
        for (const auto& [column, row] : {std::pair{21, 12}, {58, 15}, {33, 12}})
            EXPECT_EQ(AttrAt(s, column, row), Config.ColourSet[Highlight]) << column << "," << row;
        EXPECT_EQ(TextAt(s, 1, 1, 8), std::string(8, ' '));  // no title line
    }
}

// A failure of more lines than the box holds from row 9 grows upwards, as
// far as row 3; beyond that its first lines and its last two are shown, so
// it always ends saying how to go on. Eleven lines keep the usual place.
TEST_F(RunScreensTest, ALongFailureBoxGrowsUpwardsAndEndsWithItsLastLines) {
    struct Case {
        int lines;
        int top;       // the box's top row
        int firstRow;  // where its first line is
    } cases[] = {{11, 9, 11}, {15, 5, 7}, {17, 3, 5}, {22, 3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        host::ResetTextMemory();
        std::vector<std::string> text;
        for (int i = 1; i <= c.lines - 2; ++i) text.push_back("line " + std::to_string(i));
        text.push_back("");
        text.push_back("Press any key to continue.");
        std::vector<const char*> lines;
        for (const auto& line : text) lines.push_back(line.c_str());
        lines.push_back(nullptr);
        ASSERT_EQ(console_.PushKeys("x"), 0);
        ShowFailure(lines.data());
        const Shot s = Now();
        const int shown = c.lines < 17 ? c.lines : 17;
        EXPECT_EQ(TextAt(s, 11, c.top, 1), "\xC9");              // the box's corners,
        EXPECT_EQ(TextAt(s, 11, c.top + shown + 3, 1), "\xC8");  // top and bottom
        EXPECT_EQ(TextAt(s, 13, c.firstRow, 6), "line 1");
        EXPECT_EQ(TextAt(s, 13, c.firstRow + shown - 3, 8),
                  "line " + std::to_string(shown - 2) + std::string(shown - 2 < 10 ? 2 : 1, ' '));
        EXPECT_EQ(TextAt(s, 13, c.firstRow + shown - 1, 26), "Press any key to continue.");
    }
}

}  // namespace
