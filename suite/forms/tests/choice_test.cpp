// ChoiceBox and ChoiceBar driven by scripted keys.
#include <string>

#include "suite/forms/tests/screen_fixture.h"

namespace {

using formtest::ScreenTest;

class ChoiceTest : public ScreenTest {};

const char* const kBox[] = {"29,08", " Alpha", " Beta", " Gamma", ""};

TEST_F(ChoiceTest, ChoiceBoxMovesWithUpAndDownAndEndsOnAnOrdinaryKey) {
    struct Case {
        int16_t start;
        int16_t extendedExit;
        const char* keys;
        int16_t index;
        KeyEvent last;
    } cases[] = {
        {2, 0, "{Down}{Enter}", 2, {0, 13}},  // the last entry stays
        {2, 0, "{Up}{Enter}", 1, {0, 13}},
        {0, 0, "{Up}{Down}{Down}{Esc}", 2, {0, 27}},
        {2, 0, "q", 2, {0, 'Q'}},  // no entry starts with it
        {0, 0, "g", 2, {0, 'G'}},  // a letter jumps to its entry
        {2, 0, "{Left}", 2, {1, 75}},
        {0, 1, "{Down}", 1, {1, 80}},  // any extended key ends it
    };
    for (const Case& c : cases) {
        ChoiceBoxIndex = c.start;
        ChoiceBoxExtendedExit = c.extendedExit;
        ASSERT_EQ(Pushed(c.keys), 0);
        ChoiceBox(kBox);
        EXPECT_EQ(ChoiceBoxIndex, c.index) << c.keys;
        EXPECT_EQ(LastKey.Extended, c.last.Extended) << c.keys;
        EXPECT_EQ(LastKey.Code, c.last.Code) << c.keys;
        EXPECT_EQ(console.PendingBytes(), 0) << c.keys;
        // Only the chosen entry is highlighted.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(AttrAt(31, 9 + k) == Colour(Highlight), k == c.index) << c.keys << " " << k;
    }
}

TEST_F(ChoiceTest, ChoiceBoxDrawsAFramedListWithHotLetters) {
    ChoiceBoxIndex = 0;
    ASSERT_EQ(Pushed("{Enter}"), 0);
    ChoiceBox(kBox);
    // Corner at (29, 8), entries from (30, 9), the longest 6 wide.
    EXPECT_EQ(CharAt(29, 8), 201);
    EXPECT_EQ(CharAt(36, 8), 187);
    EXPECT_EQ(CharAt(29, 12), 200);
    EXPECT_EQ(CharAt(36, 12), 188);
    EXPECT_EQ(CharAt(29, 10), 186);
    EXPECT_EQ(AttrAt(29, 8), Colour(Frame));
    EXPECT_EQ(Chars(30, 9, 6), " Alpha");
    EXPECT_EQ(Chars(30, 10, 5), " Beta");
    EXPECT_EQ(AttrAt(30, 9), Colour(Highlight));
    EXPECT_EQ(AttrAt(30, 10), Colour(Frame));
    EXPECT_EQ(AttrAt(31, 10), Colour(Normal));  // the hot letter on colour
    EXPECT_EQ(AttrAt(32, 10), Colour(Frame));
}

TEST_F(ChoiceTest, ChoiceBarMovesAndPicksByLetter) {
    const char* const bar[] = {"05,20,Print", "15,20,Save", "25,20,Quit", "35,20,Send", "0"};
    struct Case {
        const char* keys;
        int16_t index;
        KeyEvent last;
    } cases[] = {
        {"{Right}{Right}{Enter}", 2, {0, 13}},
        {"{Right}{Left}{Enter}", 0, {0, 13}},
        {"{Left}{Enter}", 0, {0, 13}},
        {"{Right}{Right}{Right}{Right}{Enter}", 3, {0, 13}},
        {"s", 3, {0, 'S'}},  // the last entry that starts with it
        {"q", 2, {0, 'Q'}},
        {"z", 0, {0, 'Z'}},
        {"{Right}{F1}", 1, {1, 59}},
    };
    for (const Case& c : cases) {
        ChoiceIndex = 0;
        // A key read before the bar opened does not move the choice.
        LastKey = {1, 77};
        ASSERT_EQ(Pushed(c.keys), 0);
        ChoiceBar(bar);
        EXPECT_EQ(ChoiceIndex, c.index) << c.keys;
        EXPECT_EQ(LastKey.Extended, c.last.Extended) << c.keys;
        EXPECT_EQ(LastKey.Code, c.last.Code) << c.keys;
        for (int k = 0; k < 4; ++k) {
            uint8_t first = AttrAt(5 + 10 * k, 20);
            EXPECT_EQ(first, k == c.index ? Colour(Highlight) : Colour(Normal)) << c.keys << k;
            EXPECT_EQ(AttrAt(6 + 10 * k, 20), k == c.index ? Colour(Highlight) : Colour(Frame))
                << c.keys << k;
        }
    }
}

TEST_F(ChoiceTest, BlankBelowListWidensByTwoForTheLongestText) {
    PlaceCursor(1, 9);
    WriteText(std::string(80, 'x').c_str());
    BlankBelowList(kBox);
    // "29,08" makes the width 7; no later string is longer than that.
    EXPECT_EQ(Chars(28, 9, 9), "x       x");
}

}  // namespace
