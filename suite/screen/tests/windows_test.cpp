// Windows: the save area layout, opening, selecting, clearing, framing and
// screen rectangles, checked on the text memory and the save area.
#include <cstring>

#include "suite/screen/tests/screen_fixture.h"

namespace {

// Checks opening, selecting, clearing and rectangle saving against the text memory, the live
// window state and the save area. Init fixes where each window's slot lies: its state, then its
// own image, then its under image. Opening a window above the first saves what it covers into the
// under image, and selecting a lower window puts the screen back from there. Window 1 has to be
// open before the others, so the tests start with StartWholeScreen or open it themselves after
// Init, except where its absence or the layout alone is tested.
class WindowsTest : public ScreenTest {};

TEST_F(WindowsTest, LaysSlotsOutInWindowOrderWithoutGaps) {
    // The reorganisation program's setup: window 1 gets images of 4,040
    // bytes, the others nothing, so their slots are just 20-byte states.
    ASSERT_EQ(Init({4040, 0, 0, 0, 0, 0, 0, 0}, 1), kScreenDone);
    EXPECT_TRUE(MonochromeScreen());
    const WindowSlot& one = WindowSlotOf(1);
    EXPECT_EQ(one.State, 0);
    EXPECT_EQ(one.OwnImage, 20);
    // Both images have the full size given to Init, so the under image starts at 20 + 4040 = 4060
    // and window 2's slot at 8100.
    EXPECT_EQ(one.UnderImage, 20 + 4040);
    for (int n = 2; n <= 8; ++n) {
        const WindowSlot& s = WindowSlotOf(n);
        SCOPED_TRACE(n);
        EXPECT_EQ(s.State, 20 + 2 * 4040 + (n - 2) * 20);
        EXPECT_EQ(s.OwnImage, s.State + 20);
        // With images of no size, both offsets fall together at the end of the state.
        EXPECT_EQ(s.UnderImage, s.OwnImage);
        EXPECT_EQ(s.ImageSize, 0);
    }

    ASSERT_EQ(Init({100, 200, 0, 0, 0, 0, 0, 300}, 2), kScreenDone);
    EXPECT_FALSE(MonochromeScreen());
    EXPECT_EQ(WindowSlotOf(2).State, 20 + 200);
    EXPECT_EQ(WindowSlotOf(2).UnderImage, 220 + 20 + 200);
    // Window 2's slot takes 20 + 2 * 200 = 420 bytes from offset 220. Windows 3 to 7 add a bare
    // state each, which puts window 8 at 740.
    EXPECT_EQ(WindowSlotOf(8).State, 220 + 420 + 5 * 20);
    EXPECT_EQ(WindowSlotOf(8).UnderImage, WindowSlotOf(8).State + 20 + 300);
}

TEST_F(WindowsTest, InitScreenRefusesLayoutLargerThanTheSaveArea) {
    ASSERT_EQ(Init({4000, 4000, 4000, 4000, 1920, 0, 0, 0}), kScreenDone);  // exactly 36,000
    // The sum is 8 * 20 for the states and 2 * 17,920 for the images. The states of windows 6 to 8
    // fill the last 60 bytes.
    EXPECT_EQ(WindowSlotOf(5).UnderImage + 1920, kSaveAreaSize - 3 * 20);
    // A copy rather than a reference, so that it keeps the old values if a refused Init were to
    // write to the slot table.
    const WindowSlot before = WindowSlotOf(5);
    // One byte more counts twice, once for each image, and gives 36,002. The display argument 1
    // differs from the accepted setup, so the last check shows that a refusal leaves the
    // monochrome setting alone too.
    EXPECT_EQ(Init({4000, 4000, 4000, 4000, 1921, 0, 0, 0}, 1), kScreenRefused);
    // These sizes need 262,300 bytes; added up in 16 bits they would wrap to 156 and seem to fit.
    EXPECT_EQ(Init({65535, 65535, 0, 0, 0, 0, 0, 0}, 1), kScreenRefused);
    EXPECT_EQ(InitScreen(nullptr), kScreenRefused);
    EXPECT_EQ(WindowSlotOf(5).ImageSize, before.ImageSize);
    EXPECT_EQ(WindowSlotOf(5).UnderImage, before.UnderImage);
    EXPECT_FALSE(MonochromeScreen());
}

TEST_F(WindowsTest, OpenWindowFramesABlankWindowAndSavesWhatLayBeneath) {
    StartWholeScreen();
    const Screen before = Snapshot();
    // Set before the opening and unlike the window's own attributes, so the check further down can
    // tell where the text attribute came from.
    SetTextAttr(0x4E);
    ASSERT_EQ(Open(2, Framed(10, 5, 20, 6, 0x17)), kScreenDone);

    EXPECT_EQ(Ch(10, 5), 201);
    EXPECT_EQ(Ch(29, 5), 187);
    EXPECT_EQ(Ch(10, 10), 200);
    EXPECT_EQ(Ch(29, 10), 188);
    EXPECT_EQ(Text(11, 5, 18), std::string(18, '\xCD'));
    EXPECT_EQ(Text(11, 10, 18), std::string(18, '\xCD'));
    for (int row = 6; row <= 9; ++row) {
        EXPECT_EQ(Ch(10, row), 186);
        EXPECT_EQ(Ch(29, row), 186);
        // The frame has its own attribute, 0x1E, apart from the fill 0x17 inside.
        EXPECT_EQ(At(10, row), 0x1E);
    }
    EXPECT_EQ(At(10, 5), 0x1E);
    EXPECT_TRUE(Blank(11, 6, 18, 4, 0x17));
    // Nothing outside the outer rectangle changed.
    EXPECT_TRUE(Same(before, 1, 1, 80, 4));
    // Together with the rows above, these strips surround columns 10 to 29 and rows 5 to 10
    // completely.
    EXPECT_TRUE(Same(before, 1, 11, 80, 15));
    EXPECT_TRUE(Same(before, 1, 5, 9, 6));
    EXPECT_TRUE(Same(before, 30, 5, 51, 6));

    const WindowState& w = LiveWindow();
    EXPECT_EQ(CurrentWindowNumber(), 2);
    EXPECT_EQ(w.OuterLeft, 9);
    EXPECT_EQ(w.InnerTop, 5);
    EXPECT_EQ(w.OutputRow, 0);
    EXPECT_EQ(w.OutputColumn, 0);
    EXPECT_EQ(GetTextAttr(), 0x4E);  // kept from the window before

    // The under image holds the screen as it was, row by row.
    const uint8_t* under = SaveArea() + WindowSlotOf(2).UnderImage;
    // Images are packed: a row takes the window's 20 cells, 40 bytes, while the screen copy steps
    // by 160.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(std::memcmp(under + row * 40, before.data() + (4 + row) * 160 + 9 * 2, 40), 0);
    // The own image holds the framed window, the saved state the live one.
    const uint8_t* own = SaveArea() + WindowSlotOf(2).OwnImage;
    EXPECT_EQ(own[0], 201);
    // Attribute of the first inner cell: one row of 40 bytes, one cell of 2, then the second byte.
    EXPECT_EQ(own[43], 0x17);
    EXPECT_EQ(std::memcmp(SaveArea() + WindowSlotOf(2).State, &w, sizeof w), 0);

    // PlaceCursor (1, 1) puts the cursor at the inner area's first cell.
    ASSERT_EQ(PlaceCursor(1, 1), kScreenDone);
    EXPECT_EQ(HardwareCursor(), std::make_pair(10, 5));
}

TEST_F(WindowsTest, EqualOuterAndInnerWidthsDrawNoFrame) {
    StartWholeScreen();
    WindowGeometry g = Plain(5, 5, 20, 8, 0x30);
    // The inner area is shorter than the outer one, but the widths alone decide about the frame.
    // The spare rows 5 and 12 therefore get the fill.
    g.InnerTop = 6;
    g.InnerHeight = 6;
    ASSERT_EQ(Open(2, g), kScreenDone);
    EXPECT_TRUE(Blank(5, 5, 20, 8, 0x30));
}

TEST_F(WindowsTest, CursorShapeOfTheGeometryIsApplied) {
    StartWholeScreen();
    struct Case {
        uint8_t shape;
        int expected;
    } cases[] = {{kShapeHidden, host::kCursorHidden},
                 {kShapeUnderline, host::kCursorUnderline},
                 {kShapeBlock, host::kCursorBlock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        // Window 2 is opened again while it is already current, so a new shape must apply on
        // reopening as well.
        ASSERT_EQ(Open(2, Framed(3, 3, 10, 5, 0x07, c.shape)), kScreenDone);
        EXPECT_EQ(host::CursorShape(), c.expected);
    }
}

TEST_F(WindowsTest, OpeningWindowOneKeepsNothingOfTheCurrentWindow) {
    StartWholeScreen();
    ASSERT_EQ(Open(2, Framed(10, 5, 20, 6, 0x17)), kScreenDone);
    const WindowSlot& two = WindowSlotOf(2);
    // The state and the own image of 20 x 6 cells, which lie next to each other in the slot.
    std::array<uint8_t, 20 + 240> saved;
    std::memcpy(saved.data(), SaveArea() + two.State, saved.size());

    // Screen and live state now differ from the slot, so storing window 2 when window 1 opens
    // would change the saved bytes.
    ASSERT_EQ(PlaceCursor(3, 2), kScreenDone);
    ASSERT_EQ(WriteText("changed"), kScreenDone);
    ASSERT_EQ(Open(1, Plain(1, 1, 80, 25, 0x07)), kScreenDone);
    EXPECT_EQ(std::memcmp(saved.data(), SaveArea() + two.State, saved.size()), 0);
    EXPECT_TRUE(Blank(1, 1, 80, 25, 0x07));
}

TEST_F(WindowsTest, SelectingTheCurrentWindowChangesNothingOnScreen) {
    StartWholeScreen();
    ASSERT_EQ(Open(2, Framed(10, 5, 20, 6, 0x17)), kScreenDone);
    ASSERT_EQ(PlaceCursor(2, 2), kScreenDone);
    ASSERT_EQ(WriteText("written"), kScreenDone);
    const Screen before = Snapshot();
    // The text came after the opening, so falling back to the image stored then would lose it.
    ASSERT_EQ(SelectWindow(2), kScreenDone);
    EXPECT_EQ(Snapshot(), before);
    // Seven letters from column 1, counted from 0, end at 8.
    EXPECT_EQ(LiveWindow().OutputColumn, 8);
    EXPECT_EQ(HardwareCursor(), std::make_pair(10 + 8, 6));
}

TEST_F(WindowsTest, SelectingDownTakesOnlyTheCurrentWindowOff) {
    // Window 1 covers part of the screen; windows 2 and 3 overlap each other
    // and window 1.
    ASSERT_EQ(Init({4000, 4000, 4000, 0, 0, 0, 0, 0}), kScreenDone);
    const Screen pattern = Snapshot();
    ASSERT_EQ(Open(1, Plain(1, 1, 40, 12, 0x07)), kScreenDone);
    ASSERT_EQ(Open(2, Framed(30, 5, 30, 10, 0x17)), kScreenDone);
    ASSERT_EQ(Open(3, Framed(50, 10, 20, 8, 0x2F)), kScreenDone);

    ASSERT_EQ(SelectWindow(1), kScreenDone);
    EXPECT_EQ(CurrentWindowNumber(), 1);
    EXPECT_EQ(LiveWindow().OuterWidth, 40);
    EXPECT_TRUE(Blank(1, 1, 40, 12, 0x07));  // window 1 from its own image
    EXPECT_EQ(Ch(59, 5), 187);               // window 2 outside window 1
    EXPECT_EQ(Ch(30, 14), 200);
    // Columns 50 to 58 and rows 10 to 13 lie inside window 2's frame. Window 3 covered them, so
    // they come back from its under image.
    EXPECT_TRUE(Blank(50, 10, 9, 4, 0x17));     // window 2's inside, under window 3
    EXPECT_TRUE(Same(pattern, 60, 10, 10, 8));  // the rest of window 3's place
    EXPECT_TRUE(Same(pattern, 50, 15, 20, 3));

    // Selecting window 3 again lays it over the screen as it is now; taking
    // it off once more brings back exactly that screen.
    ASSERT_EQ(PlaceScreenCursor(55, 16), kScreenDone);
    ASSERT_EQ(WriteText("beneath"), kScreenDone);
    const Screen withoutThree = Snapshot();
    ASSERT_EQ(SelectWindow(3), kScreenDone);
    EXPECT_EQ(Ch(50, 10), 201);
    EXPECT_TRUE(Blank(51, 11, 18, 6, 0x2F));
    ASSERT_EQ(SelectWindow(1), kScreenDone);
    EXPECT_EQ(Snapshot(), withoutThree);
}

TEST_F(WindowsTest, EachWindowKeepsItsStateAndCursorShape) {
    StartWholeScreen();
    ASSERT_EQ(Open(2, Framed(10, 5, 20, 6, 0x17, kShapeBlock)), kScreenDone);
    // Changed after the opening, so the value returns only if the live state is stored when window
    // 3 takes over.
    SetTextAttr(0x1F);
    ASSERT_EQ(PlaceCursor(4, 3), kScreenDone);
    ASSERT_EQ(Open(3, Framed(40, 12, 20, 6, 0x70, kShapeHidden)), kScreenDone);
    SetTextAttr(0x74);
    EXPECT_EQ(host::CursorShape(), host::kCursorHidden);

    ASSERT_EQ(SelectWindow(2), kScreenDone);
    EXPECT_EQ(host::CursorShape(), host::kCursorBlock);
    EXPECT_EQ(GetTextAttr(), 0x1F);
    EXPECT_EQ(OutputMode(), kWindowMode);
    EXPECT_EQ(HardwareCursor(), std::make_pair(10 + 3, 5 + 2));
    ASSERT_EQ(SelectWindow(3), kScreenDone);
    EXPECT_EQ(host::CursorShape(), host::kCursorHidden);
    EXPECT_EQ(GetTextAttr(), 0x74);
}

TEST_F(WindowsTest, ClearWindowBlanksOnlyTheInnerArea) {
    StartWholeScreen();
    ASSERT_EQ(Open(2, Framed(10, 5, 20, 6, 0x17, kShapeBlock)), kScreenDone);
    ASSERT_EQ(PlaceCursor(5, 3), kScreenDone);
    ASSERT_EQ(WriteText("some text"), kScreenDone);
    const Screen before = Snapshot();
    const auto cursor = HardwareCursor();

    ClearWindow(0x4F);
    EXPECT_TRUE(Blank(11, 6, 18, 4, 0x4F));
    EXPECT_TRUE(Same(before, 10, 5, 20, 1));
    EXPECT_TRUE(Same(before, 10, 10, 20, 1));
    EXPECT_EQ(Ch(10, 7), 186);
    EXPECT_EQ(Ch(29, 7), 186);
    // Clearing does not home the output position: column 4, counted from 0, plus nine letters is
    // still 13.
    EXPECT_EQ(LiveWindow().OutputColumn, 13);
    EXPECT_EQ(LiveWindow().OutputRow, 2);
    // The attribute passed to ClearWindow colours this one clearing; the window's own fill stays
    // for later scrolling and line clearing.
    EXPECT_EQ(LiveWindow().FillAttr, 0x17);
    EXPECT_EQ(HardwareCursor(), cursor);
    EXPECT_EQ(host::CursorShape(), host::kCursorBlock);
}

TEST_F(WindowsTest, BrokenLimitsAreRefusedAndChangeNothing) {
    ASSERT_EQ(Init({4000, 4000, 3000, 4000, 0, 0, 0, 0}), kScreenDone);
    ASSERT_EQ(Open(1, Plain(1, 1, 80, 25, 0x07)), kScreenDone);
    Paint();
    ASSERT_EQ(Open(2, Framed(10, 5, 20, 6, 0x17)), kScreenDone);
    WindowGeometry insideOut = Framed(10, 5, 20, 6, 0x17);
    insideOut.InnerLeft = 8;
    WindowGeometry tooTall = Framed(10, 5, 20, 6, 0x17);
    tooTall.InnerHeight = 6;
    // The inner row lies within the outer one, so the refusal must come from the frame, which has
    // no room in a single row.
    WindowGeometry flatFrame = Framed(10, 5, 20, 1, 0x17);
    flatFrame.InnerTop = 5;
    flatFrame.InnerHeight = 1;
    struct Case {
        const char* what;
        uint8_t number;
        WindowGeometry geometry;
    } cases[] = {
        {"number 0", 0, Framed(1, 1, 10, 5, 0x07)},
        {"number 9", 9, Framed(1, 1, 10, 5, 0x07)},
        {"past the right edge", 3, Framed(70, 1, 12, 5, 0x07)},
        {"past the bottom", 3, Framed(1, 22, 10, 5, 0x07)},
        {"column 0", 3, Framed(0, 1, 10, 5, 0x07)},
        {"row 0", 3, Framed(1, 0, 10, 5, 0x07)},
        {"no width", 3, Plain(1, 1, 0, 5, 0x07)},
        {"inner left of outer", 3, insideOut},
        {"inner below outer", 3, tooTall},
        {"frame one row high", 3, flatFrame},
        {"image larger than slot", 5, Framed(1, 1, 10, 5, 0x07)},
        {"whole screen in a small slot", 3, Plain(1, 1, 80, 25, 0x07)},
    };
    // Screen, save area and live state are all copied first, since a refused call must not leave
    // even a half-made change in one of them.
    const Screen screen = Snapshot();
    std::array<uint8_t, kSaveAreaSize> area;
    std::memcpy(area.data(), SaveArea(), area.size());
    const WindowState live = LiveWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Open(c.number, c.geometry), kScreenRefused);
        EXPECT_EQ(Snapshot(), screen);
        EXPECT_EQ(std::memcmp(area.data(), SaveArea(), area.size()), 0);
        EXPECT_EQ(CurrentWindowNumber(), 2);
        EXPECT_EQ(std::memcmp(&live, &LiveWindow(), sizeof live), 0);
    }
    for (uint16_t n : {0, 4, 9, 3 + 256}) {  // 3 and 4 were never opened
        SCOPED_TRACE(n);
        EXPECT_EQ(SelectWindow(n), kScreenRefused);
        EXPECT_EQ(Snapshot(), screen);
        EXPECT_EQ(CurrentWindowNumber(), 2);
    }
    const WindowGeometry g = Framed(1, 1, 10, 5, 0x07);
    const FrameStyle f = kDoubleFrame;
    const uint8_t two = 2;
    // Each pointer is null in turn with the other two valid, so each needs its own check.
    EXPECT_EQ(OpenWindow(nullptr, &f, &two), kScreenRefused);
    EXPECT_EQ(OpenWindow(&g, nullptr, &two), kScreenRefused);
    EXPECT_EQ(OpenWindow(&g, &f, nullptr), kScreenRefused);
    EXPECT_EQ(Snapshot(), screen);
}

TEST_F(WindowsTest, OtherWindowsWaitForWindowOne) {
    ASSERT_EQ(Init({4000, 4000, 0, 0, 0, 0, 0, 0}), kScreenDone);
    const Screen screen = Snapshot();
    // The 240-byte image fits the slot and the rectangle fits the screen; what is missing is
    // window 1.
    EXPECT_EQ(Open(2, Framed(10, 5, 20, 6, 0x17)), kScreenRefused);
    EXPECT_EQ(SelectWindow(1), kScreenRefused);
    EXPECT_EQ(MoveWindow(kMoveRight), kScreenRefused);
    EXPECT_EQ(GrowWindow(kMoveRight), kScreenRefused);
    EXPECT_EQ(ShrinkWindow(kMoveRight), kScreenRefused);
    EXPECT_EQ(Snapshot(), screen);
    EXPECT_EQ(CurrentWindowNumber(), 0);
}

TEST_F(WindowsTest, ScreenRectanglesComeBackExactly) {
    StartWholeScreen();
    const Screen before = Snapshot();
    // Both corners are included: 47 columns by 12 rows at two bytes a cell make 1,128 bytes.
    std::array<uint8_t, ScreenRectBytes(19, 8, 65, 19)> saved{};
    ASSERT_EQ(SaveScreenRect(19, 8, 65, 19, saved.data()), kScreenDone);
    EXPECT_EQ(saved[0], Ch(19, 8));
    EXPECT_EQ(saved[47 * 2 + 1], At(19, 9));  // rows follow one another
    // Wipes the screen first, as otherwise a restore that wrote nothing would pass. The rows above
    // must stay wiped, which shows that the restore keeps to its rectangle.
    ClearWindow(0x70);
    ASSERT_EQ(RestoreScreenRect(19, 8, 65, 19, saved.data()), kScreenDone);
    EXPECT_TRUE(Same(before, 19, 8, 47, 12));
    EXPECT_TRUE(Blank(1, 1, 80, 7, 0x70));

    // One fault per entry: column 0, row 0, right edge 81, bottom edge 26, right before left,
    // bottom above top.
    const std::array<uint16_t, 4> offScreen[] = {{0, 1, 5, 5},   {1, 0, 5, 5},  {70, 1, 81, 5},
                                                 {1, 20, 5, 26}, {10, 1, 9, 5}, {1, 10, 5, 9}};
    for (auto [l, t, r, b] : offScreen) {
        SCOPED_TRACE(testing::Message() << l << "," << t << "," << r << "," << b);
        EXPECT_EQ(SaveScreenRect(l, t, r, b, saved.data()), kScreenRefused);
        EXPECT_EQ(RestoreScreenRect(l, t, r, b, saved.data()), kScreenRefused);
    }
    EXPECT_EQ(SaveScreenRect(1, 1, 80, 25, nullptr), kScreenRefused);
}

}  // namespace
