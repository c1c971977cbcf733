// The field error box: its place, frame, colours and shadow, the tones, and
// the screen it leaves behind.
#include <string>

#include "suite/forms/tests/form_builder.h"
#include "suite/forms/tests/png_check.h"
#include "suite/forms/tests/screen_fixture.h"

namespace {

using formtest::ScreenTest;

// Opens the field error box over a screen with a different letter and colour on each covered row,
// then reads single cells to find its frame, message, tag and shadow. ErrorMessageIndex picks the
// message, ShowFieldError draws the box and sets FieldError, and ClearFieldError or a matching
// MatchPicture puts the covered cells back. Most tests therefore copy all cells before the box
// opens and compare them after it has gone. The last test draws a whole form and checks the
// picture file saved from it.
constexpr uint8_t kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188,
                  kHorizontal = 205, kVertical = 186;

class FieldErrorTest : public ScreenTest {
  protected:
    // The base set-up goes first, since it prepares the console and state that the drawing here
    // relies on.
    void SetUp() override {
        ScreenTest::SetUp();
        // Something to cover: a different character and colour on each row.
        for (int row = 1; row <= 7; ++row) {
            // Row 3, for example, becomes 80 times 'd' in 0x13; the tests below recognise
            // uncovered cells by these values.
            SetTextAttr(static_cast<uint16_t>(0x10 + row));
            PlaceCursor(1, static_cast<uint16_t>(row));
            WriteText(std::string(80, static_cast<char>('a' + row)).c_str());
        }
        SetTextAttr(0x1E);
    }
    void TearDown() override {
        // The picture test ends with its box still open, and a failed ASSERT can do the same, so
        // the flag is reset here.
        FieldError = 0;
        ScreenTest::TearDown();
    }
};

// Must stay above kMessages, which keeps a pointer into this string's buffer.
const std::string kSixty(60, 'M');
const char* const kMessages[] = {"Date must be DD/MM/YY", kSixty.c_str()};

// The box is seven columns wider than its message: two frame columns, two spaces before the text
// and three after it. Sixty characters give 67 columns, 7 to 73, with 65 between the sides.
TEST_F(FieldErrorTest, SixtyCharacterMessageBoxRunsFromColumnSevenToSeventyThree) {
    ErrorMessageIndex = 1;
    ShowFieldError(kMessages);
    EXPECT_EQ(CharAt(7, 2), kTopLeft);
    EXPECT_EQ(CharAt(73, 2), kTopRight);
    EXPECT_EQ(CharAt(7, 4), kBottomLeft);
    EXPECT_EQ(CharAt(73, 4), kBottomRight);
    EXPECT_EQ(CharAt(7, 3), kVertical);
    EXPECT_EQ(CharAt(73, 3), kVertical);
    EXPECT_EQ(Chars(8, 2, 65), std::string(65, static_cast<char>(kHorizontal)));
    EXPECT_EQ(Chars(8, 3, 65), "  " + kSixty + "   ");
    EXPECT_EQ(Chars(6, 3, 1), "d");  // left of the box: untouched
    EXPECT_EQ(Chars(36, 4, 7), " Error ");
    EXPECT_EQ(FieldError, 1);
    EXPECT_EQ(FieldErrorShown, 1);
    // The box has colours of its own, but the caller's attribute from SetUp must be current again
    // afterwards.
    EXPECT_EQ(GetTextAttr(), 0x1E);
}

// In both cases the tag is the box attribute with the blink bit 0x80 flipped: 0x8F becomes 0x0F,
// 0x47 becomes 0xC7. That way the tag stands out whether or not the box itself blinks.
TEST_F(FieldErrorTest, BoxColoursAndShadowByDisplayType) {
    struct Case {
        int display;
        uint8_t box;
        uint8_t tag;     // " Error "
        uint8_t shadow;  // light grey on the Backdrop background
    } cases[] = {
        {2, 0x8F, 0x0F, 0x07},  // the box attribute blinks already: the tag does not
        {3, 0x47, 0xC7, 0x07},  // grey on red, the tag blinking
    };
    for (const Case& c : cases) {
        formtest::UseDisplay(c.display);
        // Copied anew for each display type, and the box is cleared at the end of the pass, so the
        // second box opens over the same rows as the first.
        std::vector<uint8_t> before = Cells();
        ErrorMessageIndex = 0;  // 21 characters: the box from column 26 to 53
        ShowFieldError(kMessages);
        EXPECT_EQ(CharAt(26, 2), kTopLeft) << c.display;
        EXPECT_EQ(CharAt(53, 2), kTopRight) << c.display;
        EXPECT_EQ(AttrAt(26, 2), c.box) << c.display;
        EXPECT_EQ(AttrAt(30, 3), c.box) << c.display;
        EXPECT_EQ(AttrAt(36, 4), c.tag) << c.display;
        EXPECT_EQ(AttrAt(42, 4), c.tag) << c.display;
        // The shadow: columns 54 and 55 from row 3, row 5 from column 28.
        for (int row = 3; row <= 5; ++row) {
            EXPECT_EQ(AttrAt(54, row), c.shadow) << c.display << " row " << row;
            EXPECT_EQ(AttrAt(55, row), c.shadow) << c.display << " row " << row;
        }
        EXPECT_EQ(AttrAt(28, 5), c.shadow) << c.display;
        // These three cells lie just outside the shadow, to the left of its bottom row, above its
        // right edge and to the right of it, and keep the colours SetUp gave rows 5, 2 and 3.
        EXPECT_EQ(AttrAt(27, 5), 0x15) << c.display;
        EXPECT_EQ(AttrAt(54, 2), 0x12) << c.display;
        EXPECT_EQ(AttrAt(56, 3), 0x13) << c.display;
        EXPECT_EQ(Chars(54, 3, 2), "dd") << "the shadow keeps the characters";
        ClearFieldError();
        EXPECT_EQ(Cells(), before);
    }
}

TEST_F(FieldErrorTest, ClearingPutsTheScreenBackWithAClick) {
    std::vector<uint8_t> before = Cells();
    ShowFieldError(kMessages);
    // ASSERT and not EXPECT, because the next line reads the first element.
    ASSERT_EQ(console.tones.size(), 1u);
    EXPECT_EQ(console.tones[0], (host::HeadlessConsole::ToneRecord{kErrorHertz, kErrorMs}));
    ClearFieldError();
    EXPECT_EQ(FieldError, 0);
    EXPECT_EQ(Cells(), before);
    ASSERT_EQ(console.tones.size(), 2u);
    EXPECT_EQ(console.tones[1], (host::HeadlessConsole::ToneRecord{kClickHertz, kClickMs}));
    // Nothing shown: nothing happens.
    ClearFieldError();
    EXPECT_EQ(console.tones.size(), 2u);
    EXPECT_EQ(Cells(), before);
}

// The narrow box does not cover the wide one, so the first must be taken down before the cells
// under the second are saved; otherwise clearing would bring parts of the wide box back.
TEST_F(FieldErrorTest, ASecondErrorWhileOneIsShownStillLeavesTheScreenClean) {
    std::vector<uint8_t> before = Cells();
    ErrorMessageIndex = 1;
    ShowFieldError(kMessages);
    ErrorMessageIndex = 0;
    ShowFieldError(kMessages);
    // The frame is at column 26, so the inside starts at 27: two spaces and the 21 characters of
    // the message.
    EXPECT_EQ(Chars(27, 3, 23), "  Date must be DD/MM/YY");
    EXPECT_EQ(Chars(8, 3, 5), "ddddd");  // the wide box is gone
    ClearFieldError();
    EXPECT_EQ(Cells(), before);
}

TEST_F(FieldErrorTest, AMatchingValueTakesTheBoxAway) {
    std::vector<uint8_t> before = Cells();
    ShowFieldError(kMessages);
    // A refused value leaves the open box and FieldError as they are; only the match further down
    // removes them.
    EXPECT_EQ(MatchPicture("NN/NN/NN", "1/02/93"), 1);
    EXPECT_EQ(FieldError, 1);
    EXPECT_EQ(MatchPicture("NN/NN/NN", "01/02/93"), 0);
    EXPECT_EQ(FieldError, 0);
    EXPECT_EQ(Cells(), before);
}

}  // namespace

namespace {

TEST_F(FieldErrorTest, PictureOfAFormWithAnOpenErrorBox) {
    ClearWindow(Colour(Backdrop));
    const LineEntry frame[] = {{-1, 1, 80, 2}, {-1, 1, 80, 24}, {-1, 1, 80, 22},
                               {-2, 1, 2, 24}, {-3, 80, 2, 24}, {0, 0, 0, 0}};
    SetTextAttr(Colour(Frame));
    DrawLines(frame);
    // A fixed date, set before the date text is made, keeps the picture from changing with the day
    // it is taken.
    clock.now = {1993, 3, 5, 10, 0, 0, 0};
    MakeDateText();
    DrawBanner();
    const char* const prompts[] = {"10,07,Client code   :", "10,09,Date of birth :",
                                   "10,11,Premium       :", "10,13,Renewal (Y/N) :", "0"};
    SetTextAttr(Colour(Normal));
    DrawTextList(prompts);
    formtest::FieldList fields{"32,07,SMITH01 ", "32,09,1/02/93  ", "32,11,  125.50", "32,13,Y"};
    SetTextAttr(Colour(Bright));
    DrawTextList(fields.list());
    SetTextAttr(Colour(Normal));
    PlaceCursor(3, 23);
    WriteText("Press (Enter) to accept a field, (Esc) to leave");
    const char* const messages[] = {"Date must be entered as DD/MM/YY"};
    // The date in the second field has a one-digit day, so it is refused and the error on the
    // picture is a real one.
    ASSERT_EQ(MatchPicture("NN/NN/NN", fields.Text(1).c_str()), 1);
    ShowFieldError(messages);
    // Column 32, row 9 is the start of the refused date field.
    PlaceCursorKept(32, 9);

    std::string png = formtest::PictureDir() + "/forms-field-error.png";
    ASSERT_EQ(console.SavePng(png.c_str()), 0);
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb = formtest::ReadPng(png, &width, &height);
    // 80 columns of 8 pixels and 25 rows of 16.
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 400u);
    // The box's message row on red, the backdrop blue beside it.
    EXPECT_TRUE(formtest::CellBackgroundIs(rgb, width, 30, 3, 4));
    EXPECT_TRUE(formtest::CellBackgroundIs(rgb, width, 5, 10, 1));
}

}  // namespace
