// Screen pictures: console fonts in the PC character set's order, PNG files.
#include "suite/host/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "suite/host/console_font.h"
#include "suite/host/terminal.h"
#include "tests/support/scratch.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> Pixel(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool ReadPng(const std::string& path, Picture* picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

std::vector<uint8_t> Colour(int pc) {
    uint8_t rgb[3];
    host::PcColour(pc, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(ScreenFont, HoldsEveryPcCharacter) {
    const host::Cp437Font* font = host::ScreenFont();
    ASSERT_NE(font, nullptr) << "console fonts missing (package console-setup-linux)";
    EXPECT_EQ(font->width, 8);
    EXPECT_EQ(font->height, 16);
    EXPECT_TRUE(font->missing.empty()) << font->missing.size() << " characters without a glyph";
    // Each character has a glyph of its own: no font stands in a single
    // line for a double one or an arrow for a triangle.
    for (int a = 1; a < 255; ++a) {
        if (a == ' ') continue;
        for (int b = a + 1; b < 255; ++b) {
            if (b == ' ') continue;
            EXPECT_NE(std::memcmp(font->rows[a], font->rows[b], sizeof font->rows[a]), 0)
                << a << " and " << b << " look the same";
        }
    }
    // The glyphs sit at their PC places: blanks empty, the full block full,
    // the double horizontal line two full rows.
    int full = 0;
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(font->rows[' '][y], 0u);
        EXPECT_EQ(font->rows[0][y], 0u);
        EXPECT_EQ(font->rows[255][y], 0u);
        EXPECT_EQ(font->rows[219][y], 0xFFu);
        EXPECT_EQ(font->rows[220][y], y < 8 ? 0u : 0xFFu) << y;
        full += font->rows[205][y] == 0xFF;
    }
    EXPECT_EQ(full, 2);
}

// A PSF2 font of three 8 x 4 glyphs: glyph 0 for "A", glyph 1 for the pound
// sign and (as a sequence, to be ignored) A + combining ring, glyph 2 for
// nothing the PC knows.
std::string TinyPsf2() {
    std::string f;
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f += static_cast<char>(v >> (8 * i));
    };
    f += "\x72\xb5\x4a\x86";
    le32(0), le32(32), le32(1), le32(3), le32(4), le32(4), le32(8);
    f += std::string("\x81\x42\x24\x18", 4) + std::string("\xff\x00\xff\x00", 4) +
         std::string("\x01\x02\x03\x04", 4);
    f += "A\xff";
    f += "\xc2\xa3\xfe"
         "A\xcc\x8a\xff";
    f += "\xe2\x82\xac\xff";
    return f;
}

// A PSF1 font of 256 glyphs 8 x 2, glyph g's rows g and ~g, with a Unicode
// table giving glyph 1 the double horizontal line and glyph 2 "B".
std::string TinyPsf1() {
    std::string f = "\x36\x04\x02\x02";
    for (int g = 0; g < 256; ++g) f += static_cast<char>(g), f += static_cast<char>(~g);
    auto u16 = [&](unsigned v) {
        f += static_cast<char>(v & 0xFF), f += static_cast<char>(v >> 8);
    };
    for (int g = 0; g < 256; ++g) {
        if (g == 1) u16(0x2550);
        if (g == 2) u16('B');
        u16(0xFFFF);
    }
    return f;
}

TEST(ConsoleFontFile, Psf2AndPsf1PlainOrCompressed) {
    testsupport::ScratchDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir / "tiny.psfu", TinyPsf2()));
    host::Cp437Font font;
    ASSERT_EQ(host::LoadCp437Font({dir / "tiny.psfu"}, &font), 0);
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 4);
    EXPECT_EQ(font.rows['A'][0], 0x81u);
    EXPECT_EQ(font.rows['A'][3], 0x18u);
    EXPECT_EQ(font.rows[156][0], 0xFFu);
    EXPECT_EQ(font.rows[156][1], 0x00u);
    EXPECT_EQ(font.missing.size(), 256u - 2 - 3);  // all but A, pound and the blanks 0, 32, 255

    std::string psf1 = TinyPsf1();
    gzFile gz = gzopen((dir / "tiny1.psf.gz").c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, psf1.data(), static_cast<unsigned>(psf1.size()));
    gzclose(gz);
    // The 8 x 4 font of the second path does not fit the 8 x 2 cells.
    ASSERT_EQ(host::LoadCp437Font({dir / "tiny1.psf.gz", dir / "tiny.psfu"}, &font), 0);
    EXPECT_EQ(font.height, 2);
    EXPECT_EQ(font.rows[205][0], 1u);
    EXPECT_EQ(font.rows[205][1], 0xFEu);
    EXPECT_EQ(font.rows['B'][0], 2u);
    EXPECT_EQ(font.rows['A'][0], 0u);  // not in this font's table: an empty box, no rows 0
    EXPECT_EQ(host::LoadCp437Font({dir / "none.psf"}, &font), -1);
    ASSERT_TRUE(testsupport::WriteBytes(dir / "cut.psf", TinyPsf2().substr(0, 40)));
    EXPECT_EQ(host::LoadCp437Font({dir / "cut.psf"}, &font), -1);
}

TEST(ScreenPicture, CellsColoursAndCursor) {
    uint8_t cells[host::kTextMemorySize];
    for (int i = 0; i < host::kTextMemorySize; i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
    auto put = [&](int c, int r, uint8_t ch, uint8_t a) {
        cells[(r * 80 + c) * 2] = ch;
        cells[(r * 80 + c) * 2 + 1] = a;
    };
    put(0, 0, ' ', 0x1F);    // blue background
    put(1, 0, 219, 0x0E);    // full block in yellow
    put(79, 24, 219, 0x8C);  // blinking bright red: drawn steady
    put(10, 5, 'A', 0x07);   // the cursor cell
    testsupport::ScratchDir dir;
    ASSERT_EQ(host::SaveScreenPng((dir / "s.png").c_str(), cells, 10, 5, host::kCursorUnderline),
              0);
    Picture p;
    ASSERT_TRUE(ReadPng(dir / "s.png", &p));
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 400);
    EXPECT_EQ(p.Pixel(3, 7), Colour(1));
    EXPECT_EQ(p.Pixel(8 + 3, 7), Colour(14));
    EXPECT_EQ(p.Pixel(639, 399), Colour(12));
    EXPECT_EQ(p.Pixel(20, 20), Colour(0));
    // Underline cursor: the two bottom lines of the cell in its foreground.
    for (int x = 80; x < 88; ++x) {
        EXPECT_EQ(p.Pixel(x, 5 * 16 + 15), Colour(7)) << x;
        EXPECT_EQ(p.Pixel(x, 5 * 16 + 14), Colour(7)) << x;
    }
    // Block cursor covers the whole cell; a hidden one nothing.
    ASSERT_EQ(host::SaveScreenPng((dir / "b.png").c_str(), cells, 0, 0, host::kCursorBlock), 0);
    ASSERT_TRUE(ReadPng(dir / "b.png", &p));
    EXPECT_EQ(p.Pixel(3, 7), Colour(15));
    ASSERT_EQ(host::SaveScreenPng((dir / "h.png").c_str(), cells, 10, 5, host::kCursorHidden), 0);
    ASSERT_TRUE(ReadPng(dir / "h.png", &p));
    EXPECT_EQ(p.Pixel(80, 5 * 16 + 15), Colour(0));
    EXPECT_EQ(host::SaveScreenPng((dir / "no/such.png").c_str(), cells, 0, 0, 0), -1);
}

TEST(ScreenPicture, SaveScreenshotPicksTheFormatByName) {
    host::ResetTextMemory();
    std::memcpy(host::TextMemory(), "O\x07K\x07", 4);
    testsupport::ScratchDir dir;
    ASSERT_EQ(host::SaveScreenshot((dir / "a.png").c_str()), 0);
    ASSERT_EQ(host::SaveScreenshot((dir / "a.txt").c_str()), 0);
    EXPECT_EQ(testsupport::ReadBytes(dir / "a.png").value_or("").substr(1, 3), "PNG");
    EXPECT_NE(testsupport::ReadBytes(dir / "a.txt").value_or("").find(" 1|OK "), std::string::npos);
}

}  // namespace
