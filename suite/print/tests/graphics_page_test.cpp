// The graphics page: adapters, rules, text cells, the pound text, the bit
// image for the matrix printer and a failed start of graphics mode.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "suite/print/tests/print_fixture.h"
#include "suite/render/framebuffer.h"

namespace {

using namespace std::string_literals;

// Draws on the preview graphics page and reads the pixels back, or compares the bytes the page
// sends to parallel port 0. Input travels through globals: Enter loads Config and starts graphics
// mode, a test then fills DrawAttribute, CellText and the Point fields of GraphicsPage, and the
// drawing call takes no arguments. The attribute is set after Enter because Enter replaces the
// colour table it comes from. Tests that go through several display types leave graphics mode
// before they enter the next one.
class GraphicsPageTest : public PrintTest {
  protected:
    // The fixture has already set display type 3 and its colours, so both are replaced before the
    // setup reads them. The font is chosen last, once the page exists; the text widths the tests
    // count on are those of this font.
    void Enter(int displayType) {
        Config.DisplayType = static_cast<int16_t>(displayType);
        const uint16_t* colours = ColourTable(displayType);
        for (int i = 0; i < kColourCount; ++i) Config.ColourSet[i] = colours[i];
        SetupPreviewGraphics();
        EnterPreviewGraphics();
        SelectPreviewFont();
    }
    // Also covers a test that stops at a failed ASSERT. It runs as well after tests that have left
    // graphics mode themselves or never entered it in this process, so leaving twice has to stay
    // harmless.
    ~GraphicsPageTest() override { LeavePreviewGraphics(); }

    // The columns and rows holding lit pixels.
    struct Box {
        // Starts inside out, so the first lit pixel sets all four sides. On a page with nothing
        // lit, right stays at -1, below left.
        int left = 100000, top = 100000, right = -1, bottom = -1;
    };
    // Counts every colour but 0 as lit, so the result describes one drawing only when the rest of
    // the page is still 0.
    static Box LitBox() {
        Box b;
        for (int y = 0; y < host::GraphHeight(); ++y)
            for (int x = 0; x < host::GraphWidth(); ++x)
                if (host::GetPixel(x, y) != 0) {
                    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
};

TEST_F(GraphicsPageTest, AdapterTable) {
    struct Case {
        int type, driver, mode, maxX, maxY, mask, offset;
    };
    // maxX and maxY are the width and height, not the last coordinates: on type 1 the last column
    // is 719. With the colour rule (attribute & mask) + offset, mask 0 and offset 7 give colour 7
    // for any attribute, while mask 7 and offset 8 give 8 to 15.
    const Case cases[] = {{1, 7, 0, 720, 348, 255, 0},
                          {2, 1, 4, 640, 200, 0, 7},
                          {3, 1, 4, 640, 200, 0, 7},
                          {4, 3, 1, 640, 350, 7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Enter(c.type);
        EXPECT_EQ(GraphicsPage.GraphDriver, c.driver);
        EXPECT_EQ(GraphicsPage.GraphMode, c.mode);
        EXPECT_EQ(GraphicsPage.MaxX, c.maxX);
        EXPECT_EQ(GraphicsPage.MaxY, c.maxY);
        EXPECT_EQ(GraphicsPage.ColourMask, c.mask);
        EXPECT_EQ(GraphicsPage.ColourOffset, c.offset);
        EXPECT_EQ(GraphicsPage.Background, Config.ColourSet[Backdrop]);
        EXPECT_EQ(GraphicsPage.GraphResult, 0);
        EXPECT_EQ(host::GraphWidth(), c.maxX);
        EXPECT_EQ(host::GraphHeight(), c.maxY);
        // 125 text columns fit across the page in the preview font.
        EXPECT_LE(host::TextWidth("a") * 125, c.maxX);
        LeavePreviewGraphics();
    }
}

TEST_F(GraphicsPageTest, RulesPerDisplayType) {
    struct Case {
        int type, x1, y1, x2, y2;
    };
    const Case cases[] = {{1, 1, 322, 720, 322}, {3, 0, 184, 639, 184}, {4, 0, 328, 639, 328}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Enter(c.type);
        GraphicsPage.DrawAttribute = Config.ColourSet[Bright];
        GraphicsPage.PointX1 = 1, GraphicsPage.PointY1 = 322;
        GraphicsPage.PointX2 = 720, GraphicsPage.PointY2 = 322;
        DrawRule();
        EXPECT_EQ(GraphicsPage.DeviceX1, c.x1);
        EXPECT_EQ(GraphicsPage.DeviceY1, c.y1);
        EXPECT_EQ(GraphicsPage.DeviceX2, c.x2);
        EXPECT_EQ(GraphicsPage.DeviceY2, c.y2);
        Box lit = LitBox();
        EXPECT_EQ(lit.left, c.x1);
        // On type 1 the rule ends at 720, one past the last column, so the lit part stops at 719.
        EXPECT_EQ(lit.right, std::min(c.x2, host::GraphWidth() - 1));
        EXPECT_EQ(lit.top, c.y1);
        EXPECT_EQ(lit.bottom, c.y1);
        // EraseRule works from the same Point fields, so they are not set again. The erased pixels
        // take the upper four bits of the Backdrop attribute.
        EraseRule();
        for (int x = lit.left; x <= lit.right; ++x)
            ASSERT_EQ(host::GetPixel(x, c.y1), Config.ColourSet[Backdrop] >> 4) << x;
        LeavePreviewGraphics();
    }
}

// Only the low three bits of the attribute reach the pixel here: 0x1E & 7 is 6, and 6 + 8 is 14.
// Erasing ignores DrawAttribute and uses the Backdrop colour.
TEST_F(GraphicsPageTest, DrawingColours) {
    Enter(4);
    GraphicsPage.DrawAttribute = 0x1E;  // (0x1E & 7) + 8
    GraphicsPage.PointX1 = 10, GraphicsPage.PointY1 = 10;
    PlotPoint();
    EXPECT_EQ(host::GetPixel(8, 16), 14);  // (10 x 0.88874, 10 + 6)
    ErasePoint();
    EXPECT_EQ(host::GetPixel(8, 16), Config.ColourSet[Backdrop] >> 4);
}

TEST_F(GraphicsPageTest, TextRunningOffTheRightEdgeMovesLeft) {
    Enter(4);
    GraphicsPage.DrawAttribute = Config.ColourSet[Bright];
    std::string text(20, 'H');  // 100 pixels in the preview font
    ASSERT_EQ(host::TextWidth(text.c_str()), 100);
    snprintf(GraphicsPage.CellText, sizeof GraphicsPage.CellText, "%s", text.c_str());
    GraphicsPage.PointX1 = 120;  // x 600
    GraphicsPage.PointY1 = 3;
    DrawCellText();
    Box lit = LitBox();
    // Unmoved, the text would cover 600 to 699 on a page whose last column is 639. Starting at
    // 530, its 100 pixels end at 629 and leave ten free at the edge.
    EXPECT_EQ(lit.left, 530);
    EXPECT_EQ(lit.top, 3 * 14);
}

TEST_F(GraphicsPageTest, OverwriteTextClearsItsBoxThenDrawsTheText) {
    Enter(4);
    GraphicsPage.DrawAttribute = Config.ColourSet[Bright];
    const int colour = (GraphicsPage.DrawAttribute & 7) + 8;
    snprintf(GraphicsPage.CellText, sizeof GraphicsPage.CellText, "%s", "AB");
    const int w = host::TextWidth("AB"), h = host::TextHeight("AB");
    // Column 10, row 5: page (90, 70), on this adapter (79, 76).
    const int x = 79, y = 76, top = y - h + 2;
    // The text by itself at that place, for comparing.
    host::SetColor(colour);
    host::OutTextXY(x, top, "AB");
    // The box is w + 1 pixels wide and h high, kept row by row. The comparison below walks it in
    // the same order with one running index, so both loops must keep the same bounds.
    std::vector<int> alone;
    for (int py = top; py <= y + 1; ++py)
        for (int px = x; px <= x + w; ++px) alone.push_back(host::GetPixel(px, py));
    // Without enough text pixels in the sample, the comparison below would pass on an empty box.
    ASSERT_GT(std::count(alone.begin(), alone.end(), colour), 10);
    // Over a page that is lit everywhere.
    host::SetColor(3);
    // Colour 3 lies outside 8 to 15, the range of the text colour, so a page pixel left standing
    // cannot pass for text.
    for (int py = 0; py < host::GraphHeight(); ++py) host::Line(0, py, host::GraphWidth() - 1, py);
    // A column here is nine page pixels: 10 x 9 = 90, and 90 x 0.88874 = 79.99 falls to 79. Row 5
    // x 14 is 70, plus 6 is 76.
    GraphicsPage.PointX1 = 10, GraphicsPage.PointY1 = 5;
    OverwriteText();
    EXPECT_EQ(GraphicsPage.PointX1, 10);  // the cell is left as it was
    EXPECT_EQ(GraphicsPage.PointY1, 5);
    std::size_t i = 0;
    int erase = Config.ColourSet[Backdrop] >> 4;
    // The sample was drawn on a page of colour 0, so a nonzero entry is a text pixel and must show
    // the text colour; the others must be erased.
    for (int py = top; py <= y + 1; ++py)
        for (int px = x; px <= x + w; ++px, ++i)
            ASSERT_EQ(host::GetPixel(px, py), alone[i] != 0 ? colour : erase) << px << "," << py;
    // Only the box is cleared.
    for (auto [px, py] : {std::pair{x - 1, top}, {x + w + 1, top}, {x, top - 1}, {x, y + 2}})
        EXPECT_EQ(host::GetPixel(px, py), 3) << px << "," << py;
}

TEST_F(GraphicsPageTest, PoundTextIsTwoPixelsLowerInTheBuiltInFont) {
    Enter(1);
    GraphicsPage.DrawAttribute = Config.ColourSet[Bright];
    snprintf(GraphicsPage.CellText, sizeof GraphicsPage.CellText, "%s", Config.PoundText);
    GraphicsPage.PointX1 = 10, GraphicsPage.PointY1 = 5;
    DrawPoundText();
    Box pound = LitBox();
    EXPECT_EQ(pound.top, 5 * 14 + 2);
    EXPECT_GE(pound.right - pound.left + 1, 6);  // wider than any preview-font glyph
    // Back in the preview font afterwards.
    EXPECT_EQ(host::TextWidth("a"), 5);
}

TEST_F(GraphicsPageTest, BitImageOnTheMatrixPrinter) {
    struct Case {
        int type;
        std::string count;
        int margin, width, bands;
    };
    // The count is the margin plus the width, low byte first: 0x0320 is 800 = 80 + 720, and 0x02F8
    // is 760 = 120 + 640. A band holds eight pixel lines and a part band counts as one, so 348
    // lines need 44 bands and 200 need 25.
    const Case cases[] = {
        {1, "\x20\x03", 80, 720, 44}, {4, "\xf8\x02", 120, 640, 44}, {3, "\xf8\x02", 120, 640, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Enter(c.type);
        GraphicsPage.DrawAttribute = Config.ColourSet[Bright];
        host::PutPixel(3, 9, 1);  // band 1, bit 6 of column 3
        ClearPrinted();
        PrintGraphicsScreen();
        std::string bytes = Printed();
        const std::string header = "\r\x1bJ\x18\x1bL" + c.count;
        // Six bytes of control codes, the two count bytes, then one byte for each column. For type
        // 1 that is 6 + 2 + 80 + 720 = 808, and 2 + 44 x 808 + 1 = 35555 bytes in all.
        std::size_t band = 6 + c.count.size() + c.margin + c.width;
        ASSERT_EQ(bytes.size(), 2 + c.bands * band + 1);
        EXPECT_EQ(bytes.substr(0, 2), "\r\n");
        EXPECT_EQ(bytes.back(), '\f');
        for (int b = 0; b < c.bands; ++b) {
            std::string one = bytes.substr(2 + b * band, band);
            EXPECT_EQ(one.substr(0, header.size()), header) << "band " << b;
            EXPECT_EQ(one.substr(header.size(), c.margin), std::string(c.margin, '\0'));
        }
        EXPECT_EQ(bytes[2 + band + header.size() + c.margin + 3], '\x40');
        LeavePreviewGraphics();
    }
}

TEST_F(GraphicsPageTest, BitImageNeedsAReadyParallelPrinter) {
    testsupport::EnvVar unplugged("SUITE_LPT1", "device:/nonexistent/lp0");
    // The fixture has already set the ports up with the file setting; the reset makes the new one
    // count.
    host::ResetPorts();
    Enter(1);
    PrintGraphicsScreen();
    // Output for a device that cannot be opened is kept in LPT1.PRN, as LaserTimeOutFailsAtOnce
    // shows, so no such file means that nothing was sent.
    EXPECT_FALSE(testsupport::Exists(dir_ / "LPT1.PRN"));
}

TEST_F(GraphicsPageTest, GraphicsThatCannotStartEndTheProgram) {
    testsupport::EnvVar off("SUITE_PREVIEW_GRAPHICS", "off");
    std::string out = dir_ / "console.out";
    // The block runs in a child process, so its exit and its changes to Config do not touch this
    // one. EXPECT_EXIT matches only standard error, so standard output goes to a file that is read
    // afterwards. Status 99 keeps a failed redirection apart from the expected 1.
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(99);
            Config.DisplayType = 1;
            SetupPreviewGraphics();
            EnterPreviewGraphics();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(testsupport::ReadBytes(out),
              "\nGraphics System error: Graphics hardware not detected - -2\n");
}

}  // namespace
