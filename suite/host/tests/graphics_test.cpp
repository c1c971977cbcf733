// The graphics layer: drawing, fonts, and the three ways out of the
// framebuffer (PNG file, sixel image, reduced rendering in text cells).
#include "suite/host/graphics.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "suite/render/smallfont.h"
#include "tests/support/scratch.h"

namespace {

// Tests open the mode they need themselves, and the destructor closes the graph even when an
// ASSERT ended the test early, so no mode reaches the next test.
class GraphicsTest : public ::testing::Test {
  protected:
    ~GraphicsTest() override { host::CloseGraph(); }
};

// Pixel colours back from a sixel image (one palette entry a colour).
std::vector<int> DecodeSixel(const std::string& s, int width, int height) {
    // -1 marks a pixel that no sixel painted, which keeps it apart from one painted in colour 0.
    std::vector<int> pixels(static_cast<std::size_t>(width) * height, -1);
    std::size_t i = s.find('q');
    int colour = 0, x = 0, band = 0;
    // Reads digits from position at and leaves it on the first character that is not a digit; the
    // result is 0 when there are none. The callers rely on where it stops.
    auto number = [&](std::size_t& at) {
        int n = 0;
        while (at < s.size() && isdigit(static_cast<unsigned char>(s[at])))
            n = n * 10 + s[at++] - '0';
        return n;
    };
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        // Raster attributes carry no pixels. The skip ends on their last digit because the loop's
        // own ++i takes the next step.
        if (c == '"') {
            while (i + 1 < s.size() &&
                   (isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == ';'))
                ++i;
        } else if (c == '#') {
            ++i;
            colour = number(i);
            // "#3;2;0;66;66" defines colour 3 and a bare "#3" selects it; colour is set in both
            // cases, and the components are skipped.
            if (i < s.size() && s[i] == ';') {  // a colour definition
                while (i + 1 < s.size() &&
                       (isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == ';'))
                    ++i;
            } else {
                // In "#3~" the number ends at '~'. Stepping back lets the loop's ++i land on '~'
                // again instead of losing that data character.
                --i;
            }
        } else if (c == '$') {
            // A return to column 0 within the same band, where the next colour is laid over the
            // pixels already set.
            x = 0;
        } else if (c == '-') {
            x = 0;
            band += 6;
        } else if (c == '!' || (c >= 63 && c <= 126)) {
            // "!12~" stands for twelve '~'. After the count, i is on the data character itself, so
            // c is read again from there.
            int repeat = 1;
            if (c == '!') {
                ++i;
                repeat = number(i);
                c = s[i];
            }
            // A data character less 63 gives six bits, the lowest being the top row: '@' (64)
            // lights the first row only, '~' (126) all six. With 350 rows the last band starts at
            // 348 and has two real rows, so the height check drops the other four.
            for (int r = 0; r < repeat; ++r, ++x)
                for (int bit = 0; bit < 6; ++bit)
                    if (((c - 63) >> bit) & 1 && band + bit < height && x < width)
                        pixels[static_cast<std::size_t>(band + bit) * width + x] = colour;
        } else if (c == '\033') {
            break;
        }
    }
    return pixels;
}

TEST_F(GraphicsTest, ModesAndResults) {
    EXPECT_EQ(host::InitGraph(host::kDriverEga, host::kModeCgaHigh, ""), host::kGraphInvalidMode);
    EXPECT_EQ(host::InitGraph(99, 0, ""), host::kGraphInvalidDriver);
    EXPECT_FALSE(host::InGraphicsMode());
    ASSERT_EQ(host::InitGraph(host::kDriverCga, host::kModeCgaHigh, ""), host::kGraphOk);
    EXPECT_EQ(host::GraphWidth(), 640);
    EXPECT_EQ(host::GraphHeight(), 200);
    EXPECT_EQ(host::ColourCount(), 2);
    host::PutPixel(-1, 5, 1);  // clipped
    host::PutPixel(640, 5, 1);
    host::PutPixel(3, 5, 9);  // any colour lights a two-colour pixel
    EXPECT_EQ(host::GetPixel(3, 5), 1);
    EXPECT_EQ(host::GetPixel(640, 5), 0);
    // The same driver and mode succeeded above, so the refusal below can only come from this
    // setting.
    testsupport::EnvVar off("SUITE_PREVIEW_GRAPHICS", "off");
    host::CloseGraph();
    EXPECT_EQ(host::InitGraph(host::kDriverCga, host::kModeCgaHigh, ""), host::kGraphNotDetected);
    EXPECT_STREQ(host::GraphErrorMessage(host::kGraphNotDetected),
                 "Graphics hardware not detected");
}

TEST_F(GraphicsTest, LinesIncludeBothEnds) {
    ASSERT_EQ(host::InitGraph(host::kDriverEga, host::kModeEgaHigh, ""), host::kGraphOk);
    host::SetColor(12);
    // Four pixels, from (10,20) to (13,23). The two zero checks catch a line that runs one step
    // too far and one that strays off the diagonal.
    host::Line(10, 20, 13, 23);
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(host::GetPixel(10 + i, 20 + i), 12) << i;
    EXPECT_EQ(host::GetPixel(14, 24), 0);
    EXPECT_EQ(host::GetPixel(11, 20), 0);
}

TEST_F(GraphicsTest, TextSizes) {
    ASSERT_EQ(host::InitGraph(host::kDriverHercules, host::kModeHercules, ""), host::kGraphOk);
    host::SetTextStyle(host::kFontBuiltIn, host::kHorizontal, 0);
    EXPECT_EQ(host::TextWidth("abc"), 24);
    EXPECT_EQ(host::TextHeight("abc"), 8);
    // The factors are fractions, 2/1 across and 3/2 down. A small character of 5 by 8 becomes 10
    // by 12, so three of them are 30 wide.
    host::SetUserCharSize(2, 1, 3, 2);
    host::SetTextStyle(host::kFontSmall, host::kHorizontal, host::kUserSize);
    EXPECT_EQ(host::TextWidth("abc"), 30);
    EXPECT_EQ(host::TextHeight("abc"), 12);
    // The new factors count without another SetTextStyle call: 125 characters of 5 pixels make
    // 625.
    host::SetUserCharSize(1, 1, 1, 1);
    EXPECT_EQ(host::TextWidth(std::string(125, 'x').c_str()), 625);
}

TEST_F(GraphicsTest, SmallFontGlyphsKeepTheirGap) {
    for (int c = 33; c < 127; ++c) {
        const uint8_t* rows = host::SmallGlyph(static_cast<uint8_t>(c));
        int lit = 0;
        for (int r = 0; r < host::kSmallFontHeight; ++r) {
            // Bit 0 is an edge column of the five-pixel cell. Letters leave it clear so that
            // neighbours do not touch, while the box line below sets all five bits.
            EXPECT_EQ(rows[r] & 1, 0) << "character " << c << " row " << r;
            lit += rows[r] != 0;
        }
        EXPECT_GT(lit, 0) << "character " << c;
    }
    // Box lines reach the cell edges so that they join.
    EXPECT_EQ(host::SmallGlyph(196)[3], 0x1F);
}

TEST_F(GraphicsTest, PngHoldsThePicture) {
    ASSERT_EQ(host::InitGraph(host::kDriverEga, host::kModeEgaHigh, ""), host::kGraphOk);
    host::SetBkColor(1);
    host::PutPixel(2, 1, 14);
    // Both factors are 2, so pixel (2,1) covers columns 4 to 5 and rows 2 to 3 of the image;
    // (5,3), read below, is the far corner of that block.
    host::GraphicsImage image = host::CaptureGraphics(2, 2);
    ASSERT_EQ(image.width, 1280);
    ASSERT_EQ(image.height, 700);
    testsupport::ScratchDir dir;
    std::string path = dir / "page.png";
    ASSERT_EQ(host::WritePng(path, image), 0);

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    // The format has to be set between the two read calls: it makes libpng convert to three bytes
    // a pixel, and PNG_IMAGE_SIZE depends on it. Row stride 0 means packed rows, as the index in
    // at() assumes.
    read.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(read.width, 1280u);
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 1280 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(5, 3), (std::vector<int>{0xFF, 0xFF, 0x55}));  // yellow, twice the size
    EXPECT_EQ(at(0, 0), (std::vector<int>{0x00, 0x00, 0xAA}));  // colour 0 shows the background
    EXPECT_EQ(host::WritePng(dir / "no/such/dir.png", image), -1);
}

TEST_F(GraphicsTest, SixelImageDecodesToThePicture) {
    ASSERT_EQ(host::InitGraph(host::kDriverEga, host::kModeEgaHigh, ""), host::kGraphOk);
    host::SetColor(14);
    host::Line(0, 0, 639, 349);
    host::SetColor(3);
    // The text shares bands with the diagonal, so those bands hold two drawn colours.
    host::OutTextXY(100, 40, "Total");
    std::string image = host::SixelImage();
    ASSERT_EQ(image.substr(0, 2), "\033P");
    EXPECT_NE(image.find("\"1;1;640;350"), std::string::npos);
    EXPECT_EQ(image.substr(image.size() - 2), "\033\\");
    std::vector<int> pixels = DecodeSixel(image, 640, 350);
    int wrong = 0;
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x) {
            int want = host::GetPixel(x, y);
            int got = pixels[static_cast<std::size_t>(y) * 640 + x];
            // An unpainted pixel passes only where the picture has colour 0; a drawn pixel must
            // come back under its own colour number.
            if (got != want && !(want == 0 && got == -1)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GraphicsTest, CellRenderingFollowsThePicture) {
    ASSERT_EQ(host::InitGraph(host::kDriverHercules, host::kModeHercules, ""), host::kGraphOk);
    host::SetColor(1);
    host::Line(0, 2, 719, 2);  // in the upper half of the first text row
    std::vector<uint8_t> cells = host::CellRendering(80, 24);
    ASSERT_EQ(cells.size(), 80u * 24 * 2);
    for (int c = 0; c < 80; ++c) EXPECT_EQ(cells[c * 2], 223) << c;  // upper half block
    // Cells are pairs of bytes with the character first, so 80 * 2 is the start of the second text
    // row. The line must not show there or below.
    for (std::size_t i = 80 * 2; i < cells.size(); i += 2) ASSERT_EQ(cells[i], ' ') << i;
}

}  // namespace
