// Printouts drawn as PDF, read back with poppler: pdfinfo for the sheets,
// pdftotext for the text as it stands on them, pdftoppm for the marks.
#include "suite/print/pdf_render.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "suite/print/pdf_printing.h"
#include "tests/support/scratch.h"
#include "tests/support/tmux.h"

namespace {

// Runs a program with its arguments (no shell) and returns what it printed.
std::string Output(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_EQ(testsupport::RunProgram(argv, &out), 0) << argv[0] << " failed";
    return out;
}

// A grey picture read from pdftoppm's PGM output.
struct Grey {
    int width = 0, height = 0;
    std::string pixels;
    int At(int x, int y) const {
        return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]);
    }
    // The darkest pixel in a box of the picture.
    int Darkest(int x0, int y0, int x1, int y1) const {
        int least = 255;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) least = std::min(least, At(x, y));
        return least;
    }
};

Grey ReadPgm(const std::string& data) {
    Grey g;
    int maxValue = 0;
    int consumed = 0;
    if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxValue, &consumed) != 3)
        return g;
    g.pixels = data.substr(static_cast<std::size_t>(consumed) + 1);
    return g;
}

void SetEnv(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

class PdfRenderTest : public ::testing::Test {
  protected:
    PdfRenderTest() : paper_("SUITE_PAPER", nullptr), font_("SUITE_PRINT_FONT", nullptr) {}

    // Renders the stream to out.pdf in the scratch directory.
    std::string Render(const std::string& stream) {
        std::vector<uint8_t> pdf;
        std::string reason;
        EXPECT_TRUE(RenderPrintoutPdf(Bytes(stream), &pdf, &reason)) << reason;
        std::string path = dir_ / "out.pdf";
        testsupport::WriteBytes(path, std::string(pdf.begin(), pdf.end()));
        return path;
    }

    testsupport::ScratchDir dir_;
    testsupport::EnvVar paper_, font_;
};

// A report as the print job sends it to the matrix printer: reset, 12 cpi,
// draft, heading, lines at column 8, footer with the page number, form feed.
std::string Report(int pages) {
    std::string s = "\x1b@\x12\x1bM\x1bx";
    s += '\xff';  // as the definition stores 0; the port sends 0
    s.back() = 0;
    for (int p = 1; p <= pages; ++p) {
        s += "\r\n\r\nRecord of Deleted Client Records - Printed on 20/12/26\r\n\r\n\r\n";
        s += "        CLIENT_" + std::to_string(p) + "  -  Client \x1b-\x01under\x1b-" +
             std::string(1, '\0') +
             " \x1b"
             "Ebold\x1b"
             "F \x9c"
             "5\r\n";
        for (int i = 0; i < 54; ++i) s += "\r\n";
        s += "\r\n\r\n" + std::string(55, ' ') + "Page   " + std::to_string(p) + "\r\n\r\n\r\n\x0c";
    }
    return s + "\x1b@";
}

TEST_F(PdfRenderTest, TextStandsOnTheSheetsAsPrinted) {
    for (const char* paper : {"a4", "letter"}) {
        SCOPED_TRACE(paper);
        SetEnv("SUITE_PAPER", paper);
        std::string pdf = Render(Report(2));
        std::string info = Output({"pdfinfo", pdf});
        EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
        EXPECT_NE(info.find(std::string(paper) == "a4" ? "595.276 x 841.89 pts (A4)"
                                                       : "612 x 792 pts (letter)"),
                  std::string::npos)
            << info;

        // Read on the 12 cpi grid (6 points a column): the quarter-inch
        // edge is three columns, then the columns as printed.
        std::string text = Output({"pdftotext", "-fixed", "6", pdf, "-"});
        const std::string edge(3, ' ');
        // A form feed between the sheets, one after the last.
        std::size_t feed = text.find('\f');
        ASSERT_NE(feed, std::string::npos);
        std::string first = text.substr(0, feed);
        std::string second = text.substr(feed + 1);
        EXPECT_EQ(first.find(edge + "Record of Deleted Client Records - Printed on 20/12/26\n"),
                  0u);
        // Column 8, the PC pound sign, and the page number 55 columns in.
        EXPECT_NE(first.find("\n" + edge + "        CLIENT_1  -  Client under bold £5\n"),
                  std::string::npos)
            << first;
        EXPECT_NE(first.find("\n" + edge + std::string(55, ' ') + "Page   1\n"), std::string::npos)
            << first;
        EXPECT_NE(second.find("CLIENT_2"), std::string::npos);
        EXPECT_NE(second.find("\n" + edge + std::string(55, ' ') + "Page   2\n"),
                  std::string::npos);
        EXPECT_EQ(second.find("Page   1"), std::string::npos);
    }
}

TEST_F(PdfRenderTest, MarksLandWhereThePrinterPutsThem) {
    // At 72 pixels an inch one pixel is one point. A 120-dot bit image of
    // 240 columns all set (two inches) below a line of underlined text.
    std::string stream = "\x1b@\x1b-\x01XXXX\x1b-";
    stream += '\0';
    stream += "\r\n\x1bL";
    stream += '\xf0';
    stream += '\0';
    stream += std::string(240, '\xff');
    std::string pdf = Render(stream);
    Grey page = ReadPgm(Output({"pdftoppm", "-gray", "-r", "72", "-f", "1", "-l", "1", pdf}));
    ASSERT_EQ(page.width, 596);  // 595.3 points, rounded up
    ASSERT_EQ(page.height, 842);
    // Text: 4 cells of 7.2 points from x 18, base line at 13; the underline
    // just below it.
    EXPECT_LT(page.Darkest(19, 6, 46, 13), 128);
    EXPECT_LT(page.Darkest(20, 14, 45, 16), 128);
    EXPECT_EQ(page.Darkest(50, 6, 80, 16), 255);  // nothing after the four cells
    // The image: rows 18 to 26 (one line down), x 18 to 162, solid black.
    EXPECT_LT(page.Darkest(100, 19, 100, 25), 64);
    EXPECT_EQ(page.Darkest(170, 19, 200, 25), 255);
    int dark = 0;
    for (int x = 18; x < 162; ++x) dark += page.At(x, 22) < 64 ? 1 : 0;
    EXPECT_GE(dark, 142);
}

TEST_F(PdfRenderTest, SettingsThatCannotBeMetAreReasons) {
    struct Case {
        const char* paper;
        const char* font;
        const char* reason;
    };
    const Case cases[] = {
        {"a5", nullptr, "paper a5 is neither a4 nor letter"},
        {nullptr, "/nonexistent/font.ttf", "font /nonexistent/font.ttf cannot be read"},
        {nullptr, "/etc/hostname", "font /etc/hostname cannot be loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SetEnv("SUITE_PAPER", c.paper);
        SetEnv("SUITE_PRINT_FONT", c.font);
        std::vector<uint8_t> pdf;
        std::string reason;
        EXPECT_FALSE(RenderPrintoutPdf(Bytes("text\r\n"), &pdf, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(pdf.empty());
    }
    // A job that puts nothing on paper is no document.
    SetEnv("SUITE_PAPER", nullptr);
    SetEnv("SUITE_PRINT_FONT", nullptr);
    std::vector<uint8_t> pdf{1};
    std::string reason;
    EXPECT_TRUE(RenderPrintoutPdf(Bytes("\x1b@\x1b@"), &pdf, &reason));
    EXPECT_TRUE(pdf.empty());
}

}  // namespace
