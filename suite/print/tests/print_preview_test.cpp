// The screen preview of a print job: pages of 22 rows, the waits, the pause
// and quit prompts, and the pages saved as PNG files.
#include <sys/stat.h>

#include <string>

#include "suite/forms/tests/png_check.h"
#include "suite/print/tests/print_fixture.h"
#include "suite/render/framebuffer.h"

namespace {

// The text rows (1-22) of a saved preview page that hold lit pixels: the
// page is drawn twice the size, each row 14 pixels of the 720 x 348 page.
std::vector<int> LitRows(const std::string& png) {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb = formtest::ReadPng(png, &width, &height);
    std::vector<int> rows;
    for (int row = 1; row <= 22; ++row) {
        bool lit = false;
        for (unsigned y = row * 28u; y < (row + 1) * 28u && y < height && !lit; ++y)
            for (unsigned x = 0; x < width && !lit; ++x) lit = rgb[(y * width + x) * 3] != 0;
        if (lit) rows.push_back(row);
    }
    return rows;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> rows;
    for (int r = from; r <= to; ++r) rows.push_back(r);
    return rows;
}

class PreviewTest : public PrintTest {
  protected:
    PreviewTest() {
        // Each key goes only to a caller that has polled for a while without
        // finding one: a waiting ReadKey gets it, the preview's one poll per
        // text does not (unless a key is pushed as immediate).
        keys_.pollsPerKey = 300;
        Config.DisplayType = 1;
        const uint16_t* colours = ColourTable(1);
        for (int i = 0; i < kColourCount; ++i) Config.ColourSet[i] = colours[i];
        Config.PrinterType = 'S';
        strcpy(PrintJob.HeadingText, "Record of Deleted Client Records - Printed on 20/12/26");
        strcpy(PrintJob.FooterText, "Page   ");
        PrintJob.FooterIndent = 55;
    }
    void PrintLines(int from, int to) {
        for (int i = from; i <= to; ++i) {
            char text[80];
            snprintf(text, sizeof text, "%03d  SMITH, JOHN  14 HIGH STREET  Quote \x9c%d.00", i,
                     i * 7);
            PrintAt(1, text);
            EndLine();
        }
    }
    testsupport::FakeConsole& keys_ = console_;
};

TEST_F(PreviewTest, TwoPageReportIsShownAndSavedAsPng) {
    ASSERT_EQ(keys_.PushKeys("{Enter}{Enter}"), 0);
    ASSERT_EQ(OpenPrintJob(), 0);
    EXPECT_TRUE(host::InGraphicsMode());
    PrintLines(1, 30);
    FinishPage();
    EXPECT_EQ(keys_.PendingBytes(), 1);  // the first page waited for its key
    ClosePrintJob();
    EXPECT_EQ(keys_.PendingBytes(), 0);
    EXPECT_FALSE(host::InGraphicsMode());
    for (const char* name : {"PREVIEW1.PNG", "PREVIEW2.PNG"}) {
        SCOPED_TRACE(name);
        auto png = testsupport::ReadBytes(dir_ / name);
        ASSERT_TRUE(png.has_value());
        ASSERT_GT(png->size(), 24u);
        EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
        // Width and height in the header: the 720 x 348 page drawn twice the size.
        EXPECT_EQ(png->substr(16, 8), std::string("\0\0\x05\xa0\0\0\x02\xb8", 8));
    }
    EXPECT_FALSE(testsupport::Exists(dir_ / "PREVIEW3.PNG"));
    // What the pages show: the heading on row 3 and body lines 1-17 on rows
    // 6-22; then lines 18-30 on rows 1-13 and, after two blank rows, the
    // footer (the page's blank lines are not drawn).
    std::vector<int> first = {3};
    for (int r : Range(6, 22)) first.push_back(r);
    EXPECT_EQ(LitRows(dir_ / "PREVIEW1.PNG"), first);
    std::vector<int> second = Range(1, 13);
    second.push_back(16);
    EXPECT_EQ(LitRows(dir_ / "PREVIEW2.PNG"), second);
    if (const char* keep = getenv("PREVIEW_PNG_DIR")) {  // to look at the pages
        for (const char* name : {"PREVIEW1.PNG", "PREVIEW2.PNG"})
            testsupport::WriteBytes(std::string(keep) + "/" + name,
                                    *testsupport::ReadBytes(dir_ / name));
    }
    EXPECT_EQ(Printed(), "");  // nothing went to a printer
}

TEST_F(PreviewTest, TwentyTwoLineEndsFillAPage) {
    ASSERT_EQ(keys_.PushKeys("{Enter}"), 0);
    Config.PrinterType = 'S';
    ASSERT_EQ(OpenPrintJob(), 0);
    for (int i = 0; i < 21; ++i) EmitText("\r\n");
    EXPECT_EQ(PrintJob.ScreenRow, 22);
    EXPECT_EQ(keys_.PendingBytes(), 1);
    EmitText("\r\n");  // the 22nd: waits, then a new page
    EXPECT_EQ(keys_.PendingBytes(), 0);
    EXPECT_EQ(PrintJob.ScreenRow, 1);
    EXPECT_EQ(PrintJob.ScreenColumn, 1);

    EmitText(std::string(120, 'w').c_str());
    EXPECT_EQ(PrintJob.ScreenColumn, 121);
    EmitText("123456");  // would end past column 125: next row
    EXPECT_EQ(PrintJob.ScreenRow, 2);
    EXPECT_EQ(PrintJob.ScreenColumn, 7);
    LeavePreviewGraphics();
}

TEST_F(PreviewTest, EscOnAFullPageWithoutAProgramGoesBackToThePreview) {
    ASSERT_EQ(keys_.PushKeys("{Esc}"), 0);
    ASSERT_EQ(OpenPrintJob(), 0);
    for (int i = 0; i < 22; ++i) EmitText("\r\n");
    EXPECT_EQ(keys_.PendingBytes(), 0);
    EXPECT_TRUE(host::InGraphicsMode());
    EXPECT_EQ(PrintJob.ScreenRow, 1);
    LeavePreviewGraphics();
}

TEST_F(PreviewTest, KeysDuringPrintingPauseOrAskToQuit) {
    ASSERT_EQ(OpenPrintJob(), 0);
    EndLine();
    // Esc asks "Quit Y/N"; N goes on, and the prompt is cleared.
    ASSERT_EQ(keys_.PushKeys("{Esc}N"), 0);
    keys_.immediate = 1;
    EmitText("x");
    EXPECT_EQ(keys_.PendingBytes(), 0);
    EXPECT_EQ(keys_.Text(24).substr(0, 8), "        ");
    EXPECT_TRUE(host::InGraphicsMode());
    // Y with no program to start: the same.
    ASSERT_EQ(keys_.PushKeys("{Esc}Y"), 0);
    keys_.immediate = 1;
    EmitText("x");
    EXPECT_EQ(keys_.PendingBytes(), 0);
    EXPECT_TRUE(host::InGraphicsMode());
    // Any other key pauses until the next.
    ASSERT_EQ(keys_.PushKeys("ab"), 0);
    keys_.immediate = 1;
    EmitText("x");
    EXPECT_EQ(keys_.PendingBytes(), 0);
    EXPECT_EQ(keys_.Text(24).substr(0, 25), std::string(25, ' '));
    LeavePreviewGraphics();
}

TEST_F(PreviewTest, QuitStartsTheQuitProgram) {
    std::string program = dir_ / "DONE";
    ASSERT_TRUE(
        testsupport::WriteBytes(program, "#!/bin/sh\n[ \"$1\" = \"Y\" ] && exit 7\nexit 3\n"));
    chmod(program.c_str(), 0755);
    strcpy(PrintJob.QuitProgram, "DONE");
    strcpy(PrintJob.QuitArgument, "Y");
    EXPECT_EXIT(
        {
            ASSERT_EQ(keys_.PushKeys("{Esc}"), 0);
            OpenPrintJob();
            for (int i = 0; i < 22; ++i) EmitText("\r\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
