// The layout of printer byte streams on paper: the matrix printer's ESC/P
// and the laser printer's PCL as the printer definitions use them.
#include "suite/print/printed_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using printout::LayOutPrintout;
using printout::Page;
using printout::Paper;

std::vector<Page> Lay(const std::string& bytes, Paper paper = Paper::kA4) {
    return LayOutPrintout(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), paper);
}

std::u32string U(const char32_t* text) {
    return text;
}

constexpr double kLeft = 18;  // a quarter inch
constexpr double kTop = 6;    // continuous paper: from just below the top of the form

TEST(PrintedPages, MatrixTextAtEachPitchAndStyle) {
    struct Case {
        const char* what;
        std::string bytes;
        double advance;
        bool bold, underline;
    };
    const std::string reset = "\x1b@";
    const Case cases[] = {
        {"10 cpi after the reset", reset + "AB", 7.2, false, false},
        {"12 cpi slot",
         reset + "\x12\x1bM"
                 "AB",
         6, false, false},
        {"condensed slot at 10 cpi",
         reset + "\x1bP\x0f"
                 "AB",
         72 / 17.14, false, false},
        {"condensed at 12 cpi",
         reset + "\x1bM\x0f"
                 "AB",
         72 / 20.0, false, false},
        {"condensed cancelled",
         reset + "\x0f\x12"
                 "AB",
         7.2, false, false},
        {"shift out: double width",
         reset + "\x1bM\x1b\x0e"
                 "AB",
         12, false, false},
        {"emphasis markup",
         reset + "\x1b"
                 "EAB",
         7.2, true, false},
        {"double strike (letter quality code of one installation)",
         reset + "\x1bG\x01"
                 "AB",
         7.2, true, false},
        {"underline slot",
         reset + "\x1b-\x01"
                 "AB",
         7.2, false, true},
        {"master select: elite, emphasised, underlined",
         reset + "\x1b!\x89"
                 "AB",
         6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Page> pages = Lay(c.bytes);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].texts.size(), 1u);
        const printout::TextRun& run = pages[0].texts[0];
        EXPECT_EQ(run.text, U(U"AB"));
        EXPECT_NEAR(run.x, kLeft, 1e-9);
        EXPECT_NEAR(run.baseline, kTop + 7, 1e-9);
        EXPECT_NEAR(run.advance, c.advance, 1e-9);
        EXPECT_EQ(run.bold, c.bold);
        EXPECT_EQ(run.underline, c.underline);
    }
}

TEST(PrintedPages, StylesEndWhereTheirCodesSayAndBlanksOnlyWhereUnderlined) {
    // "  |Total|  @x@" on the matrix printer: blanks move on, the underline
    // off code ends the underlined run, emphasis off the bold one.
    std::string bytes =
        "\x1b@  \x1b-\x01Tot al\x1b-\xff"
        "  \x1b"
        "Ex\x1b"
        "Fy";
    bytes[bytes.find('\xff')] = 0;
    std::vector<Page> pages = Lay(bytes);
    ASSERT_EQ(pages.size(), 1u);
    const auto& runs = pages[0].texts;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, U(U"Tot al"));
    EXPECT_TRUE(runs[0].underline);
    EXPECT_NEAR(runs[0].x, kLeft + 2 * 7.2, 1e-9);
    EXPECT_EQ(runs[1].text, U(U"x"));
    EXPECT_TRUE(runs[1].bold);
    EXPECT_NEAR(runs[1].x, kLeft + 10 * 7.2, 1e-9);
    EXPECT_EQ(runs[2].text, U(U"y"));
    EXPECT_FALSE(runs[2].bold);
}

TEST(PrintedPages, LineSpacingMovesDownTheSheet) {
    struct Case {
        const char* what;
        std::string bytes;  // then "B"
        double below;       // points between the lines of "A" and "B"
    };
    const Case cases[] = {
        {"CR LF at 6 lines an inch", "A\r\n", 12},
        {"LF alone keeps the column", "A\n", 12},
        {"ESC 0: 8 lines an inch",
         "\x1b"
         "0A\r\n",
         9},
        {"ESC 3 36: 36/216 inch",
         "\x1b"
         "3\x24"
         "A\r\n",
         12},
        {"ESC A 6: 6/72 inch",
         "\x1b"
         "A\x06"
         "A\r\n",
         6},
        {"ESC J 24 (the screen print's band feed)", "A\r\x1bJ\x18", 8},
        {"two line feeds", "A\r\n\r\n", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Page> pages = Lay("\x1b@" + c.bytes + "B");
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].texts.size(), 2u);
        EXPECT_NEAR(pages[0].texts[1].baseline - pages[0].texts[0].baseline, c.below, 1e-9);
        bool sameColumn = c.bytes == "A\n";
        EXPECT_NEAR(pages[0].texts[1].x, sameColumn ? kLeft + 7.2 : kLeft, 1e-9);
    }
}

TEST(PrintedPages, SheetsEndAtFormFeedsAndWhenFull) {
    // Two pages and the reset after the last form feed: two sheets.
    std::vector<Page> pages = Lay("\x1b@one\r\n\x0ctwo\r\n\x0c\x1b@");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].texts[0].text, U(U"one"));
    EXPECT_EQ(pages[1].texts[0].text, U(U"two"));
    EXPECT_NEAR(pages[1].texts[0].baseline, kTop + 7, 1e-9);  // back at the top
    // A form feed on an empty sheet feeds a blank one.
    EXPECT_EQ(Lay("a\x0c\x0c"
                  "b")
                  .size(),
              3u);
    EXPECT_TRUE(Lay("a\x0c\x0c"
                    "b")[1]
                    .Empty());
    // Nothing printed: no sheet.
    EXPECT_TRUE(Lay("\x1b@\x12\x1bM\x1bx\x01\x1b@").empty());
    // Without form feeds the lines go on over the next sheet: A4 holds 69
    // lines of 1/6 inch, Letter (an 11-inch form) 65.
    for (auto [paper, lines] : {std::pair{Paper::kA4, 69}, std::pair{Paper::kLetter, 65}}) {
        std::string many;
        for (int i = 0; i < lines + 1; ++i) many += "x\r\n";
        std::vector<Page> sheets = Lay(many, paper);
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[0].texts.size(), static_cast<std::size_t>(lines));
        EXPECT_EQ(sheets[1].texts.size(), 1u);
    }
}

TEST(PrintedPages, PcCharactersAndLineWrap) {
    std::vector<Page> pages =
        Lay("\x1b@\xc9\xcd\xbb \x9c"
            "5 \xe1");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].texts[0].text, U(U"╔═╗ £5 ß"));
    // 81 characters at 10 cpi: the 81st starts the next line.
    pages = Lay(std::string(81, 'x'));
    ASSERT_EQ(pages[0].texts.size(), 2u);
    EXPECT_EQ(pages[0].texts[0].text.size(), 80u);
    EXPECT_NEAR(pages[0].texts[1].x, kLeft, 1e-9);
    EXPECT_NEAR(pages[0].texts[1].baseline, kTop + 7 + 12, 1e-9);
}

TEST(PrintedPages, BitImagesAsTheScreenPrintSendsThem) {
    // ESC L with 3 columns at 120 dots an inch, 1/72 inch between pins.
    std::string bytes = "\r\x1bJ\x18\x1bL\x03";
    bytes += '\0';
    bytes += "\x80\x01\xff";
    bytes += "\x1b*";
    bytes += '\x27';  // a 24-pin mode: 3 bytes a column, passed over whole
    bytes += '\x01';
    bytes += '\0';
    bytes +=
        "\xff\xff\xff"
        "Z";
    std::vector<Page> pages = Lay(bytes);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].images.size(), 2u);
    const printout::DotImage& image = pages[0].images[0];
    EXPECT_EQ(image.columns, 3);
    EXPECT_EQ(image.rows, 8);
    EXPECT_NEAR(image.dotWidth, 0.6, 1e-9);
    EXPECT_NEAR(image.dotHeight, 1, 1e-9);
    EXPECT_NEAR(image.top, kTop + 8, 1e-9);
    EXPECT_NEAR(image.x, kLeft, 1e-9);
    std::vector<uint8_t> expected(24, 0);
    expected[0 * 3 + 0] = 1;  // bit 7: the top pin
    expected[7 * 3 + 1] = 1;  // bit 0: the bottom pin
    for (int r = 0; r < 8; ++r) expected[static_cast<std::size_t>(r * 3 + 2)] = 1;
    EXPECT_EQ(image.dots, expected);
    EXPECT_EQ(pages[0].images[1].rows, 24);
    // The text after both images follows them on the line.
    ASSERT_EQ(pages[0].texts.size(), 1u);
    EXPECT_NEAR(pages[0].texts[0].x, kLeft + 3 * 0.6 + 72.0 / 180, 1e-9);
}

TEST(PrintedPages, LaserJobsInPcl) {
    // The laser definition: reset ESC E, condensed ESC (s17H, underline
    // ESC &dD / ESC &d@, pound sign 187.
    std::vector<Page> pages =
        Lay("\x1b"
            "E\x1b(s17H"
            "A\x1b&dDB\x1b&d@\xbb\r\n");
    ASSERT_EQ(pages.size(), 1u);
    const auto& runs = pages[0].texts;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NEAR(runs[0].advance, 72 / 17.0, 1e-9);
    EXPECT_NEAR(runs[0].x, kLeft, 1e-9);
    EXPECT_NEAR(runs[0].baseline, 36 + 9, 1e-9);  // half an inch, 3/4 of the line
    EXPECT_TRUE(runs[1].underline);
    EXPECT_EQ(runs[2].text, U(U"£"));
    // The laser's reset after printing ejects the sheet ('@' markup on the
    // laser sends it too); the reset closing the job leaves no blank one.
    pages =
        Lay("\x1b"
            "Eone\x1b"
            "Etwo\x0c\x1b"
            "E");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].texts[0].text, U(U"two"));
    // Raster data is passed over by its count.
    pages =
        Lay("\x1b"
            "E\x1b*b3WEEEok");
    ASSERT_EQ(pages[0].texts.size(), 1u);
    EXPECT_EQ(pages[0].texts[0].text, U(U"ok"));
}

}  // namespace
