// Markup characters, printer resets and PRINTER.PDF.
#include <string>

#include "suite/print/tests/print_fixture.h"

namespace {

using namespace std::string_literals;

class PrinterCodesTest : public PrintTest {};

// The capture is emptied for each case and the whole stream compared, so an extra code fails too.
// The bar and the at sign switch between an on and an off code; the caret sends the same code both
// times. The switch does not carry over to the next EmitText call: after "a|b", the bar in "|c"
// sends the on code again.
TEST_F(PrinterCodesTest, MarkupBecomesControlCodes) {
    struct Case {
        const char* what;
        char type;
        std::string first;
        std::string second;  // a second EmitText call ("" for none)
        std::string bytes;
    };
    // A hex escape takes in the hex digits that follow it, so "\x1bE" would be one number; hence
    // the split literals. The s suffix keeps the NUL that ends the underline off code.
    const Case cases[] = {
        {"underline around Total", 'M', "|Total|", "", "\x1b-\x01Total\x1b-\0"s},
        {"lone underline stays on", 'M', "a|b", "|c",
         "a\x1b-\x01"
         "b\x1b-\x01"
         "c"s},
        {"bold twice, matrix", 'M', "@B@", "",
         "\x1b"
         "E"
         "B\x1b"
         "F"s},
        {"bold twice, laser", 'L', "@B@", "",
         "\x1b"
         "E"
         "B\x1b"
         "F"s},
        {"shift out each time", 'M', "^W^", "", "\x1b\x0eW\x1b\x0e"s},
        {"pound on the matrix", 'M',
         "\x9c"
         "5",
         "",
         "\x9c"
         "5"s},
        {"pound on the laser", 'L',
         "\x9c"
         "5",
         "",
         "\xbb"
         "5"s},
        {"underline on the laser", 'L', "|u|", "", "\x1b&d0Du\x1b&d@"s},
        {"255 goes as 0", 'M',
         "a\xff"
         "b",
         "", "a\0b"s},
        {"nothing for other types", 'X', "|@^x", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPrinted();
        Config.PrinterType = c.type;
        EmitText(c.first.c_str());
        if (!c.second.empty()) EmitText(c.second.c_str());
        EXPECT_EQ(Printed(), c.bytes);
    }
}

// The pound byte stays as it is too, and the printer port gets nothing. ReadBytes gives an
// optional, so a missing file fails the comparison as well.
TEST_F(PrinterCodesTest, FileJobWritesMarkupUnchanged) {
    Config.PrinterType = 'F';
    ASSERT_EQ(OpenPrintJob(), 0);
    EmitText("|Total| @x@ ^\x9c");
    ClosePrintJob();
    EXPECT_EQ(testsupport::ReadBytes(dir_ / "REPORT.PRN"), "|Total| @x@ ^\x9c");
    EXPECT_EQ(Printed(), "");
}

TEST_F(PrinterCodesTest, ResetPerPrinter) {
    const std::pair<char, std::string> cases[] = {{'M', "\x1b@"},
                                                  {'L',
                                                   "\x1b"
                                                   "E"},
                                                  {'F', ""},
                                                  {'S', ""},
                                                  {'0', ""}};
    for (const auto& [type, bytes] : cases) {
        SCOPED_TRACE(type);
        ClearPrinted();
        Config.PrinterType = type;
        ResetPrinter();
        EXPECT_EQ(Printed(), bytes);
    }
}

class PrinterSetupTest : public PrintTest {
  protected:
    // Fields as a program had them before the setup was read.
    void SetUp() override {
        Config.PrinterType = 'L';
        PrintJob.PageLength = 40;
        PrintJob.FormFeedAtPageEnd = 'N';
        PrintJob.LetterQuality = 'Y';
        PrintJob.SetupValue1 = 11;
        PrintJob.SetupValue2 = 22;
    }
    // Repeats the values of SetUp, so the two have to be changed together.
    void ExpectUnchanged() {
        EXPECT_EQ(Config.PrinterType, 'L');
        EXPECT_EQ(PrintJob.PageLength, 40);
        EXPECT_EQ(PrintJob.FormFeedAtPageEnd, 'N');
        EXPECT_EQ(PrintJob.LetterQuality, 'Y');
        EXPECT_EQ(PrintJob.SetupValue1, 11);
        EXPECT_EQ(PrintJob.SetupValue2, 22);
    }
};

// A line is read by position: type, two characters of page length, form feed, quality, then two
// numbers of two characters. "M65YN1234" gives 'M', 65, 'Y', 'N', 12 and 34. Fields missing from a
// short line are still written, as blanks and zeros and, for the second number, 73, so the old 40,
// 11 and 22 do not survive.
TEST_F(PrinterSetupTest, ReadsTheChosenLine) {
    struct Case {
        const char* what;
        std::string file;
        int line;
        char type;
        int pageLength;
        char formFeed;
        char quality;
        int value1;
        int value2;
    };
    const Case cases[] = {
        {"single letter S", "S\r\n", 0, 'S', 0, ' ', ' ', 0, 73},
        {"full line", "M65YN1234\r\n", 0, 'M', 65, 'Y', 'N', 12, 34},
        {"second line, LF ends", "M65YN\nF 6NY6 07", 1, 'F', 6, 'N', 'Y', 6, 7},
        {"page length 6 and 5", "L65NN\r\n", 0, 'L', 65, 'N', 'N', 0, 73},
        {"page length blank and 6", "M 6YN\r\n", 0, 'M', 6, 'Y', 'N', 0, 73},
        {"page length 6 and blank", "M6 YN6 \r\nM", 0, 'M', 6, 'Y', 'N', 6, 73},
        {"long line cut at nine", "X70YY0102999999\r\n", 0, 'X', 70, 'Y', 'Y', 1, 2},
        {"Ctrl-Z ends the data", "S\x1aM65", 0, 'S', 0, ' ', ' ', 0, 73},
        {"signed number", "M-5YN", 0, 'M', -5, 'Y', 'N', 0, 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Google Test runs SetUp once for the whole test; calling it again keeps one case's values
        // out of the next.
        SetUp();
        ASSERT_TRUE(testsupport::WriteBytes(dir_ / "PRINTER.PDF", c.file));
        LoadPrinterSetup(c.line);
        EXPECT_EQ(Config.PrinterType, c.type);
        EXPECT_EQ(PrintJob.PageLength, c.pageLength);
        EXPECT_EQ(PrintJob.FormFeedAtPageEnd, c.formFeed);
        EXPECT_EQ(PrintJob.LetterQuality, c.quality);
        EXPECT_EQ(PrintJob.SetupValue1, c.value1);
        EXPECT_EQ(PrintJob.SetupValue2, c.value2);
    }
}

// The first load has to come before a case writes PRINTER.PDF. The loop needs no SetUp, since each
// case must leave the starting values alone.
TEST_F(PrinterSetupTest, MissingFileOrLineChangesNothing) {
    LoadPrinterSetup(0);  // no PRINTER.PDF
    ExpectUnchanged();

    struct Case {
        const char* what;
        std::string file;
        int line;
    };
    const std::string filler(78, 'x');
    const Case cases[] = {
        {"line past the first 80 bytes", filler + "\r\nS65YN\r\n", 1},
        {"chosen line cut by the 80 bytes", std::string(79, 'M') + "Y\r\n", 0},
        {"too few lines", "M65YN\r\n", 3},
        {"nothing after the last line", "M65YN\r\n", 1},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::WriteBytes(dir_ / "PRINTER.PDF", c.file));
        LoadPrinterSetup(c.line);
        ExpectUnchanged();
    }
}

}  // namespace
