// StartScreen with the forms linked in: it clears the screen, turns insert
// mode off and, through the forms' start hook, resets FormResume.
#include <string>

#include "suite/forms/tests/screen_fixture.h"
#include "suite/runtime/title.h"

namespace {

using formtest::ScreenTest;

class TitleTest : public ScreenTest {};

TEST_F(TitleTest, StartScreenClearsAndResetsInsertModeAndFormResume) {
    SetTextAttr(0x4F);
    PlaceCursor(1, 10);
    WriteText("left over");
    InsertIndicatorPos = {70, 1};
    InsertMode = 1;
    FormResume = 1;
    clock.now = {1993, 3, 5, 10, 0, 0, 0};
    StartScreen();
    EXPECT_STREQ(DateText, "05/03/93");
    EXPECT_EQ(Chars(1, 10, 9), std::string(9, ' '));
    EXPECT_EQ(AttrAt(1, 10), Colour(Normal));
    EXPECT_EQ(InsertMode, 0);
    EXPECT_EQ(FormResume, 0);
    EXPECT_EQ(Chars(70, 1, 10), "Insert off");
    EXPECT_EQ(console.CursorShapeNow(), host::kCursorUnderline);
}

}  // namespace
