// Print jobs: start codes, page layout, column spacing, trimming and the
// file destination, as the bytes reach a port connected to a file.
#include <string>

#include "suite/print/tests/print_fixture.h"

namespace {

using namespace std::string_literals;

// Runs print jobs the way a report program does and compares the exact bytes that reach port 0 or
// the .PRN file. A test fills Config and PrintJob, opens the job, prints, and reads the bytes
// back; ClearPrinted in between drops what is already sent, so that a comparison covers just the
// calls after it. The page and column counters in PrintJob carry over from call to call, so the
// order of the calls decides what a line produces. The fixture gives each test fresh state.
const std::string kCrLf = "\r\n";

std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kCrLf;
    return s;
}

class PrintJobTest : public PrintTest {};

TEST_F(PrintJobTest, StartCodesPerPrinterAndPitch) {
    struct Case {
        char type;
        int pitch;
        char quality;
        std::string bytes;
    };
    // The s suffix keeps the zero byte that would otherwise end the string. The laser's E stands
    // in a literal of its own because it would be read as another digit of \x1b. Letter quality
    // changes nothing in the laser's codes, and the unknown type X opens with success and sends
    // nothing.
    const Case cases[] = {
        {'M', 1, 'N',
         "\x1b@"
         "\x12\x1bP"
         "\x1bx\0"s},
        {'M', 2, 'N',
         "\x1b@"
         "\x12\x1bM"
         "\x1bx\0"s},
        {'M', 3, 'Y',
         "\x1b@"
         "\x1bP\x0f"
         "\x1bx\x01"s},
        {'L', 1, 'N',
         "\x1b"
         "E"
         "\x1b(s0S"s},
        {'L', 2, 'Y',
         "\x1b"
         "E"
         "\x1b(s0S"s},
        {'L', 3, 'N',
         "\x1b"
         "E"
         "\x1b(s17H"
         "\x1b(s0S"s},
        {'X', 3, 'N', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + std::to_string(c.pitch));
        ClearPrinted();
        Config.PrinterType = c.type;
        PrintJob.Pitch = static_cast<int16_t>(c.pitch);
        PrintJob.LetterQuality = c.quality;
        // The job of the case before is still open, so this also shows that opening again sends no
        // closing codes first.
        EXPECT_EQ(OpenPrintJob(), 0);
        EXPECT_EQ(Printed(), c.bytes);
    }
}

TEST_F(PrintJobTest, PageLayout) {
    strcpy(PrintJob.HeadingText, "Record of Deleted Client Records");
    strcpy(PrintJob.FooterText, "Page   ");
    PrintJob.FooterIndent = 55;
    ASSERT_EQ(OpenPrintJob(), 0);
    // Drops the start codes only. The heading is not sent yet: it comes with the first text or
    // line end of the page.
    ClearPrinted();
    PrintAt(1, "first");
    EndLine();
    FinishPage();
    // The lines add up to the default page length of 65: five for the heading block, 55 of body
    // (the text and 54 blank) and five for the footer block.
    std::string page = Lines(2) + "Record of Deleted Client Records" + kCrLf + Lines(2) + " first" +
                       kCrLf + Lines(54) + Lines(2) + std::string(55, ' ') + "Page   1" + kCrLf +
                       Lines(2) + "\f";
    EXPECT_EQ(Printed(), page);
    EXPECT_EQ(PrintJob.LinesOnPage, 0);

    ClearPrinted();
    FinishPage();  // at the top of a page: nothing
    ClosePrintJob();
    EXPECT_EQ(Printed(), "\x1b@");
}

TEST_F(PrintJobTest, PageNumbersSubHeadingAndFormFeedSwitch) {
    strcpy(PrintJob.HeadingText, "H");
    strcpy(PrintJob.FooterText, "Page ");
    PrintJob.FormFeedAtPageEnd = 'N';
    Config.PrinterType = 'X';  // the page logic alone
    ASSERT_EQ(OpenPrintJob(), 0);
    // A page of 65 lines holds 55 body lines, so 605 line ends fill exactly eleven pages. The last
    // one closes page 11, and page 12 does not begin until something more is printed.
    for (int i = 0; i < 55 * 11; ++i) EndLine();
    EXPECT_EQ(PrintJob.PageNumber, 11);
    EXPECT_EQ(PrintJob.LinesOnPage, 0);
    strcpy(PrintJob.SubHeading, "Sub");

    // PrinterChanged stays clear, so the job goes on with its page count instead of being opened
    // again.
    Config.PrinterType = 'M';
    ClearPrinted();
    EndLine();  // the twelfth page: heading, sub-heading, one line
    std::string top = Lines(2) + "H" + kCrLf + Lines(2) + " Sub" + kCrLf + kCrLf;
    EXPECT_EQ(Printed(), top);
    ClearPrinted();
    FinishPage();
    // The sub-heading takes one body line and the EndLine above another, which leaves 53 of the
    // 55.
    std::string rest = Lines(53) + Lines(2) + "Page 12" + kCrLf + Lines(2);
    EXPECT_EQ(Printed(), rest);  // no form feed
}

// Heading and footer blocks take ten lines, so a length of 0 has no room for a body line.
// LoadPrinterSetup stores 0 when the field has no digits, so this value does occur.
TEST_F(PrintJobTest, PageLengthTooShortIsTakenAsDefault) {
    PrintJob.PageLength = 0;  // a setup line with no page length
    Config.PrinterType = 'X';
    ASSERT_EQ(OpenPrintJob(), 0);
    EndLine();
    FinishPage();  // ends: the page end is reached
    EXPECT_EQ(PrintJob.PageLength, 65);
    EXPECT_EQ(PrintJob.PageNumber, 1);
    EXPECT_EQ(PrintJob.LinesOnPage, 0);
}

TEST_F(PrintJobTest, PrintAtSpacing) {
    struct Case {
        const char* what;
        int before;  // characters already on the line
        int column;
        std::string sent;
        int lineColumn;
    };
    // The gap is the column less LineColumn, but at least one space: column 14 after 10 characters
    // gives four spaces and ends at 15, while column 5 after 10 gives one and ends at 12. The text
    // never moves back.
    const Case cases[] = {
        {"column 0, fresh line", 0, 0, " T", 2},        {"column 1, fresh line", 0, 1, " T", 2},
        {"column 8, fresh line", 0, 8, "        T", 9}, {"column 5 after 10", 10, 5, " T", 12},
        {"column 14 after 10", 10, 14, "    T", 15},
    };
    Config.PrinterType = 'M';
    ASSERT_EQ(OpenPrintJob(), 0);
    EndLine();  // past the heading block
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndLine();
        // PrintText adds no space of its own, so LineColumn is exactly the number of characters
        // given.
        if (c.before > 0) PrintText(std::string(c.before, 'x').c_str());
        ClearPrinted();
        PrintAt(c.column, "T");
        EXPECT_EQ(Printed(), c.sent);
        EXPECT_EQ(PrintJob.LineColumn, c.lineColumn);
    }
}

TEST_F(PrintJobTest, TextLengthsTrimmingAndUnderline) {
    Config.PrinterType = 'M';
    ASSERT_EQ(OpenPrintJob(), 0);
    EndLine();

    PrintJob.TrimTrailingSpaces = 1;
    // A writable array, so that trimming done in the caller's text would show in the check below.
    char text[] = "ab   ";
    ClearPrinted();
    PrintText(text);
    EXPECT_EQ(Printed(), "ab");
    EXPECT_EQ(PrintJob.LineColumn, 2);
    EXPECT_STREQ(text, "ab   ");
    ClearPrinted();
    // A text of blanks alone keeps one space, which moves the column from 2 to 3.
    PrintText("   ");
    EXPECT_EQ(Printed(), " ");
    EXPECT_EQ(PrintJob.LineColumn, 3);
    PrintJob.TrimTrailingSpaces = 0;

    EndLine();
    ClearPrinted();
    PrintText(
        "\x9c"
        "5|");  // pound and markup count once each
    EXPECT_EQ(PrintJob.LineColumn, 3);
    // Seven spaces lead from column 3 to 10 and the pound sign makes 11. The markup character
    // counted as one column although it went out as a three-byte underline code.
    PoundAt(10);
    EXPECT_EQ(PrintJob.LineColumn, 11);
    EXPECT_EQ(Printed(),
              "\x9c"
              "5\x1b-\x01"
              "       \x9c"s);

    EndLine();
    PrintJob.UnderlineTexts = 1;
    ClearPrinted();
    PrintText("u");
    EXPECT_EQ(Printed(), "\x1b-\x01u\x1b-\0"s);
}

TEST_F(PrintJobTest, FileJob) {
    // PrintJob is global and keeps a pointer to this table, so the table is static to outlive the
    // test body.
    static const char kCodes[9][kFileCodeSize] = {"",     "",        "",    "<L>", "<p10>",
                                                  "<lq>", "<draft>", "<u>", "</u>"};
    Config.PrinterType = 'F';
    strcpy(PrintJob.FileBaseName, "DELLOG");
    strcpy(PrintJob.HeadingText, "H");
    PrintJob.FileCodes = kCodes;
    PrintJob.Pitch = 3;
    PrintJob.UnderlineTexts = 1;
    // Ten of the eleven lines belong to the heading and footer blocks. The single EndLine below
    // therefore completes the page and brings out the footer, which is the bare number 1.
    PrintJob.PageLength = 11;  // 1 body line
    PrintJob.FormFeedAtPageEnd = 'N';
    ASSERT_EQ(OpenPrintJob(), 0);
    PrintAt(1, "x");
    PrintPound();
    EndLine();
    ClosePrintJob();
    // Line ends in the file are CR CR LF, where the port receives CR LF.
    const std::string crcrlf = "\r\r\n";
    std::string blank2 = crcrlf + crcrlf;
    EXPECT_EQ(testsupport::ReadBytes(dir_ / "DELLOG.PRN"), "<p10><draft>" + blank2 + "H" + crcrlf +
                                                               blank2 + " <u>x</u><L>" + crcrlf +
                                                               blank2 + "1" + crcrlf + blank2);
    EXPECT_EQ(Printed(), "");
}

TEST_F(PrintJobTest, FileJobWithoutNameOrCodes) {
    Config.PrinterType = 'F';
    ASSERT_EQ(OpenPrintJob(), 0);
    // With no code table set, the pound sign leaves nothing in the file.
    PrintPound();
    EmitText("a");
    ClosePrintJob();
    EXPECT_EQ(testsupport::ReadBytes(dir_ / "REPORT.PRN"), "a");

    // A directory of that name blocks the file whatever rights the user running the test has.
    ASSERT_EQ(mkdir((dir_ / "NOPE.PRN").c_str(), 0755), 0);  // cannot be created
    strcpy(PrintJob.FileBaseName, "NOPE");
    EXPECT_EQ(OpenPrintJob(), 1);
    EmitText("lost");  // nothing to write to, nothing breaks
    ClosePrintJob();
}

TEST_F(PrintJobTest, PrinterChangeReopensTheJob) {
    strcpy(PrintJob.HeadingText, "H");
    PrintJob.Pitch = 2;
    ASSERT_EQ(OpenPrintJob(), 0);
    for (int i = 0; i < 3; ++i) EndLine();
    strcpy(PrintJob.SubHeading, "S");
    Config.PrinterType = 'L';
    // The flag is acted on by the next print call, not here. That call opens the job for the new
    // printer, clears the flag and restarts the counts.
    Config.PrinterChanged = 1;
    ClearPrinted();
    PrintText("z");
    // The laser's reset and start codes come before the text; counting
    // starts again.
    EXPECT_EQ(Printed(),
              "\x1b"
              "E"
              "\x1b(s0S"
              "z"s);
    EXPECT_EQ(Config.PrinterChanged, 0);
    EXPECT_EQ(PrintJob.PageNumber, 0);
    EXPECT_EQ(PrintJob.SubHeading[0], 0);
    while (PrintJob.LinesOnPage != 0 || PrintJob.LineColumn != 0) EndLine();
    // The text after the change started no numbered page. The loop above runs that page out, so
    // this line opens the first page the new count sees.
    EndLine();
    EXPECT_EQ(PrintJob.PageNumber, 1);
}

TEST_F(PrintJobTest, LaserTimeOutFailsAtOnce) {
    testsupport::EnvVar unplugged("SUITE_LPT1", "device:/nonexistent/lp0");
    host::ResetPorts();
    Config.PrinterType = 'L';
    // The job fails after the reset: the laser's remaining start codes are missing from the kept
    // file.
    EXPECT_EQ(OpenPrintJob(), 1);
    EXPECT_FALSE(console_.Shows("NOT RESPONDING"));
    // Only the reset was sent, and it was kept in the port's own file.
    EXPECT_EQ(testsupport::ReadBytes(dir_ / "LPT1.PRN"),
              "\x1b"
              "E");
}

}  // namespace
