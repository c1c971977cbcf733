// Moving and resizing the current window: the screen limits, the minimum
// size, what the screen shows afterwards, and moving by keys.
#include "suite/screen/tests/screen_fixture.h"

namespace {

// Drives MoveWindow, GrowWindow, ShrinkWindow and MoveWindowByKeys on window 2 and judges them by
// the live window state and the bytes of text memory. OpenTwo prepares most tests: it lays out the
// save area, opens both windows and keeps the screen as it stood just before window 2 came.
// BackgroundAround and the checks after SelectWindow(1) compare against that copy. Rectangles
// count from 1 here, while the live state counts from 0.
struct Rect {
    int left, top, width, height;  // 1-based outer rectangle
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

class WindowMovesTest : public ScreenTest {
  protected:
    // Holds nothing useful until OpenTwo has run, and is replaced each time it runs again.
    Screen background{};

    // A small window 1 in the corner over the pattern, then window 2; taking
    // window 2 off shows what its under image holds.
    void OpenTwo(const WindowGeometry& g) {
        // 4,000 bytes are 80 x 25 cells of two bytes, so either window's image fits at any size
        // and the slot never limits a resize.
        ASSERT_EQ(Init({4000, 4000, 0, 0, 0, 0, 0, 0}), kScreenDone);
        ASSERT_EQ(Open(1, Plain(1, 1, 5, 3, 0x07)), kScreenDone);
        Paint();
        background = Snapshot();
        ASSERT_EQ(Open(2, g), kScreenDone);
    }
    static Rect Outer() {
        const WindowState& w = LiveWindow();
        return {w.OuterLeft + 1, w.OuterTop + 1, w.OuterWidth, w.OuterHeight};
    }
    // Everything outside r shows the background.
    bool BackgroundAround(const Rect& r) const {
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                // The right and bottom bounds are exclusive: left 10 with width 10 covers columns
                // 10 to 19.
                const bool inside =
                    x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
                // Character and attribute are both compared. Column 10 of row 5 lies at 4 * 160 +
                // 9 * 2 = 658.
                if (!inside && std::memcmp(Cell(x, y),
                                           background.data() + (y - 1) * 160 + (x - 1) * 2, 2) != 0)
                    return false;
            }
        return true;
    }
    // r framed with the double frame and blank inside in fill.
    static void ExpectFramedBlank(const Rect& r, uint8_t fill) {
        const int right = r.left + r.width - 1, bottom = r.top + r.height - 1;
        EXPECT_EQ(Ch(r.left, r.top), 201);
        EXPECT_EQ(Ch(right, r.top), 187);
        EXPECT_EQ(Ch(r.left, bottom), 200);
        EXPECT_EQ(Ch(right, bottom), 188);
        EXPECT_EQ(Text(r.left + 1, bottom, r.width - 2), std::string(r.width - 2, '\xCD'));
        EXPECT_EQ(Ch(right, r.top + 1), 186);
        EXPECT_TRUE(Blank(r.left + 1, r.top + 1, r.width - 2, r.height - 2, fill));
    }
};

enum class Op { Move, Shrink, Grow };

int Apply(Op op, uint16_t direction) {
    switch (op) {
        case Op::Move:
            return MoveWindow(direction);
        case Op::Shrink:
            return ShrinkWindow(direction);
        case Op::Grow:
            return GrowWindow(direction);
    }
    return -1;
}

TEST_F(WindowMovesTest, LimitsAndMinimumSize) {
    // Moves and growth stop at column 79 and row 24: a window on rows 19 to 23 may go down once,
    // to 20 to 24. Shrinking stops at 4 columns or 4 rows. Its direction is the way an edge
    // travels, so up pulls in the bottom edge and down the top one.
    struct Case {
        const char* what;
        Rect start;
        Op op;
        uint16_t direction;
        int times;
        Rect end;  // equal to start: every step refused
    } cases[] = {
        {"move up", {10, 5, 10, 5}, Op::Move, kMoveUp, 1, {10, 4, 10, 5}},
        {"move up from row 1", {10, 1, 10, 5}, Op::Move, kMoveUp, 1, {10, 1, 10, 5}},
        {"move down to row 24", {10, 19, 10, 5}, Op::Move, kMoveDown, 2, {10, 20, 10, 5}},
        {"move left from column 1", {1, 5, 10, 5}, Op::Move, kMoveLeft, 1, {1, 5, 10, 5}},
        {"move right to column 79", {69, 5, 10, 5}, Op::Move, kMoveRight, 2, {70, 5, 10, 5}},
        {"move direction 0", {10, 5, 10, 5}, Op::Move, 0, 1, {10, 5, 10, 5}},
        {"move direction 5", {10, 5, 10, 5}, Op::Move, 5, 1, {10, 5, 10, 5}},
        {"grow up", {10, 2, 10, 5}, Op::Grow, kMoveUp, 2, {10, 1, 10, 6}},
        {"grow down to row 24", {10, 19, 10, 5}, Op::Grow, kMoveDown, 2, {10, 19, 10, 6}},
        {"grow left", {2, 5, 10, 5}, Op::Grow, kMoveLeft, 2, {1, 5, 11, 5}},
        {"grow right to column 79", {69, 5, 10, 5}, Op::Grow, kMoveRight, 2, {69, 5, 11, 5}},
        {"grow direction 0", {10, 5, 10, 5}, Op::Grow, 0, 1, {10, 5, 10, 5}},
        {"grow direction 5", {10, 5, 10, 5}, Op::Grow, 5, 1, {10, 5, 10, 5}},
        {"shrink bottom edge up", {10, 5, 10, 5}, Op::Shrink, kMoveUp, 2, {10, 5, 10, 4}},
        {"shrink top edge down", {10, 5, 10, 5}, Op::Shrink, kMoveDown, 2, {10, 6, 10, 4}},
        {"shrink right edge left", {10, 5, 5, 6}, Op::Shrink, kMoveLeft, 2, {10, 5, 4, 6}},
        {"shrink left edge right", {10, 5, 5, 6}, Op::Shrink, kMoveRight, 2, {11, 5, 4, 6}},
        {"shrink direction 0", {10, 5, 10, 5}, Op::Shrink, 0, 1, {10, 5, 10, 5}},
        {"shrink direction 5", {10, 5, 10, 5}, Op::Shrink, 5, 1, {10, 5, 10, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTwo(Framed(c.start.left, c.start.top, c.start.width, c.start.height, 0x17));
        const Screen opened = Snapshot();
        int done = 0;
        // The comparison binds tighter than +=, so an accepted step adds 1 and a refused one adds
        // 0.
        for (int i = 0; i < c.times; ++i) done += Apply(c.op, c.direction) == kScreenDone;
        EXPECT_EQ(Outer(), c.end);
        const WindowState& w = LiveWindow();
        // The inner area has to follow each change and stay one cell inside the frame, because
        // text output works from these fields.
        EXPECT_EQ(w.InnerLeft, w.OuterLeft + 1);
        EXPECT_EQ(w.InnerTop, w.OuterTop + 1);
        EXPECT_EQ(w.InnerWidth, w.OuterWidth - 2);
        EXPECT_EQ(w.InnerHeight, w.OuterHeight - 2);
        if (c.end == c.start) {
            EXPECT_EQ(done, 0);
            EXPECT_EQ(Snapshot(), opened);
        } else {
            EXPECT_EQ(done, 1);  // the second step, where there is one, hits the limit
            ExpectFramedBlank(c.end, 0x17);
            EXPECT_TRUE(BackgroundAround(c.end));
        }
        // Taken off, the window leaves the screen as it was before it opened.
        ASSERT_EQ(SelectWindow(1), kScreenDone);
        EXPECT_EQ(Snapshot(), background);
    }
}

// A window may be opened over column 80 and row 25 although moves and growth stop short of them.
TEST_F(WindowMovesTest, WholeScreenWindowCannotMoveOrGrow) {
    OpenTwo(Plain(1, 1, 80, 25, 0x07));
    const Screen screen = Snapshot();
    for (uint16_t d : {kMoveUp, kMoveDown, kMoveLeft, kMoveRight}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(MoveWindow(d), kScreenRefused);
        EXPECT_EQ(GrowWindow(d), kScreenRefused);
        // The extra parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(Outer(), (Rect{1, 1, 80, 25}));
        EXPECT_EQ(Snapshot(), screen);
    }
}

TEST_F(WindowMovesTest, MovingKeepsTheContentsAndTheScreenBeneath) {
    OpenTwo(Framed(10, 5, 20, 6, 0x17));
    // An attribute unlike the fill 0x17 lets the byte comparison below notice text that moved
    // without its colour.
    SetTextAttr(0x1F);
    ASSERT_EQ(PlaceCursor(2, 3), kScreenDone);
    ASSERT_EQ(WriteText("inside"), kScreenDone);
    Screen window;
    std::memcpy(window.data(), host::TextMemory(), window.size());

    for (uint16_t d : {kMoveRight, kMoveRight, kMoveRight, kMoveDown, kMoveDown})
        ASSERT_EQ(MoveWindow(d), kScreenDone);
    const Rect moved{13, 7, 20, 6};
    EXPECT_EQ(Outer(), moved);
    EXPECT_TRUE(BackgroundAround(moved));
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(std::memcmp(Cell(13, 7 + row), window.data() + (4 + row) * 160 + 9 * 2, 40), 0)
            << row;
    EXPECT_EQ(Text(15, 10, 6), "inside");
    // The output position moved with the window.
    EXPECT_EQ(HardwareCursor(), std::make_pair(12 + 1 + 1 + 6, 6 + 1 + 2));
    EXPECT_EQ(OutputMode(), kWindowMode);

    // Taking the window off now shows the screen as it was before it opened.
    ASSERT_EQ(SelectWindow(1), kScreenDone);
    EXPECT_EQ(Snapshot(), background);
}

TEST_F(WindowMovesTest, ResizingRespectsTheImageSize) {
    // Window 2's images get 100 bytes, exactly 10 x 5 cells, so one more row or column is too much
    // even though the screen has room.
    ASSERT_EQ(Init({4000, 10 * 5 * 2, 0, 0, 0, 0, 0, 0}), kScreenDone);
    ASSERT_EQ(Open(1, Plain(1, 1, 80, 25, 0x07)), kScreenDone);
    ASSERT_EQ(Open(2, Framed(10, 5, 10, 5, 0x17)), kScreenDone);
    const Screen screen = Snapshot();
    for (uint16_t d : {kMoveUp, kMoveDown, kMoveLeft, kMoveRight}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(GrowWindow(d), kScreenRefused);
        EXPECT_EQ(Snapshot(), screen);
    }
    ASSERT_EQ(ShrinkWindow(kMoveLeft), kScreenDone);
    EXPECT_EQ(GrowWindow(kMoveLeft), kScreenDone);
    // The shrink drew the right edge in and the growth pushed the left edge out, so the size is
    // back but the window stands one column further left.
    EXPECT_EQ(Outer(), (Rect{9, 5, 10, 5}));
}

TEST_F(WindowMovesTest, OutputPositionOutsideAShrunkWindowIsRefusedUntilPlaced) {
    OpenTwo(Framed(10, 5, 10, 6, 0x17));
    // This is the last cell of an 8 x 4 inner area. Two shrinks leave 7 x 3, with output column 7
    // and row 3, counted from 0, both outside.
    ASSERT_EQ(PlaceCursor(8, 4), kScreenDone);
    ASSERT_EQ(ShrinkWindow(kMoveLeft), kScreenDone);
    ASSERT_EQ(ShrinkWindow(kMoveUp), kScreenDone);
    const Screen screen = Snapshot();
    EXPECT_EQ(WriteText("x"), kScreenRefused);
    EXPECT_EQ(ClearToLineEnd(), kScreenRefused);
    EXPECT_EQ(Snapshot(), screen);
    // Last column of the middle row: the write wraps to the row below without scrolling, so the x
    // stays at column 17, row 7.
    ASSERT_EQ(PlaceCursor(7, 2), kScreenDone);
    EXPECT_EQ(WriteText("x"), kScreenDone);
    EXPECT_EQ(Ch(17, 7), 'x');
}

TEST_F(WindowMovesTest, MoveWindowByKeys) {
    constexpr int kExt = 0;
    // Ctrl with left or right goes eight columns but stops at the limit instead of being refused:
    // from 65 the window reaches 70, where its ten columns end at 79.
    struct Case {
        const char* what;
        int startLeft;
        // A 0 announces an extended key whose code follows. 'M' is also 77, the right arrow's
        // code, so the letter case shows that 77 without the 0 moves nothing.
        std::vector<int> keys;
        int endLeft, endTop;  // 1-based outer origin
        size_t consumed;      // bytes of the script read
    } cases[] = {
        {"right arrow", 30, {kExt, 77, 27}, 31, 10, 3},
        {"left, up, down", 30, {kExt, 75, kExt, 72, kExt, 80, kExt, 80, 27}, 29, 11, 9},
        {"Ctrl+Right", 30, {kExt, 116, 27}, 38, 10, 3},
        {"Ctrl+Right near the limit", 65, {kExt, 116, 27}, 70, 10, 3},
        {"Ctrl+Left", 30, {kExt, 115, 27}, 22, 10, 3},
        {"Home", 30, {kExt, 71, 27}, 1, 10, 3},
        {"End", 30, {kExt, 79, 27}, 70, 10, 3},
        {"Ctrl+Home", 30, {kExt, 119, 27}, 30, 1, 3},
        {"Ctrl+End", 30, {kExt, 117, 27}, 30, 20, 3},
        {"a letter does nothing", 30, {'a', 'M', 27}, 30, 10, 3},
        {"an unknown extended key", 30, {kExt, 59, 27}, 30, 10, 3},
        {"waits for keys", 30, {-1, -1, kExt, 77, -1, 27}, 31, 10, 6},
        {"Esc returns at once", 30, {27, kExt, 77}, 30, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTwo(Framed(c.startLeft, 10, 10, 5, 0x17));
        console.script = c.keys;
        console.next = 0;
        MoveWindowByKeys();
        EXPECT_FALSE(console.ranDry());
        // Keys after Esc must stay unread: of 27, 0, 77 just the first is taken.
        EXPECT_EQ(console.next, c.consumed);
        EXPECT_EQ(Outer(), (Rect{c.endLeft, c.endTop, 10, 5}));
        EXPECT_TRUE(BackgroundAround(Outer()));
        EXPECT_EQ(Ch(c.endLeft, c.endTop), 201);
    }
}

}  // namespace
