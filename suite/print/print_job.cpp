// Print jobs: page layout and the job's one output path, EmitText.
#include "suite/print/print_job.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "suite/host/files.h"
#include "suite/print/graphics_page.h"
#include "suite/print/pdf_printing.h"
#include "suite/print/print_preview.h"
#include "suite/print/printer_codes.h"
#include "suite/print/printer_select.h"
#include "suite/runtime/config.h"
#include "suite/screen/ports.h"
#include "suite/screen/screen.h"

// Lays text out on numbered pages and sends it to one of two printers, a .PRN file or the screen
// preview, as Config.PrinterType says. The printing calls go through BeginPage, which writes the
// heading on a fresh page, and hand their text to EmitText, which picks the output; EndLine counts
// lines and writes the footer when the page is full. All of them share the position, page number
// and open file in PrintJob. OpenPrintJob has to come first, and FinishPage before ClosePrintJob
// if a page is begun, since closing does not complete it.
PrintJobState PrintJob;

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kDefaultPageLength = 65;

void SetPreviewColour(int role) {
    GraphicsPage.DrawAttribute = Config.ColourSet[role];
}

std::string FileJobName() {
    std::string name = PrintJob.FileBaseName[0] != 0 ? PrintJob.FileBaseName : kDefaultFileBaseName;
    return name + ".PRN";
}

// A file job stops writing at its first failed write, so the .PRN file
// never has a gap in the middle; the failure is shown when the file closes.
void WriteOutput(const char* text) {
    // No open file is a negative handle, and the text is then dropped.
    if (PrintJob.OutputFile < 0 || PrintJob.OutputError != 0) return;
    const std::size_t length = std::strlen(text);
    if (host::WriteFile(PrintJob.OutputFile, text, length) != static_cast<long>(length))
        PrintJob.OutputError = host::LastError();
}

// A file job's code table entry; nothing where the job has no table.
void WriteFileCode(int entry) {
    if (PrintJob.FileCodes != nullptr) WriteOutput(PrintJob.FileCodes[entry]);
}

// Closes a file job's .PRN file; a write or the close that failed is shown
// in the printer error box.
void CloseOutputFile() {
    if (PrintJob.OutputFile < 0) return;
    // An earlier write error is kept, as it is the first cause; the close's own error counts only
    // when there was none.
    if (host::CloseFile(PrintJob.OutputFile) != 0 && PrintJob.OutputError == 0)
        PrintJob.OutputError = host::LastError();
    // Cleared before the report, so a second call finds nothing to close.
    PrintJob.OutputFile = -1;
    if (PrintJob.OutputError != 0) ReportFileJobFailure(FileJobName(), PrintJob.OutputError);
    PrintJob.OutputError = 0;
}

// A page length that can never reach the page end would make FinishPage
// run for ever: such a length is taken as the default.
void CheckPageLength() {
    // The shortest page with room for one line. With margins of 3 and 3 and gaps of 2 and 2 this
    // is 13: BeginPage leaves the count at 6 and EndLine ends the page at 13 - 2 - 3 - 1 = 7. At
    // 12 the end would be 6, which the count has already reached before the first line, and the
    // test for equality would never hold.
    int least =
        PrintJob.TopMargin + PrintJob.HeadingGap + PrintJob.FooterGap + PrintJob.BottomMargin + 3;
    if (PrintJob.PageLength < least) PrintJob.PageLength = kDefaultPageLength;
}

// Gets the port ready and sends the pitch and quality codes. Returns 0 when the printer can be
// used and 1 when it cannot; nothing is sent in the latter case by this function's own SendSlot
// calls.
int OpenPrinter(const PrinterDefinition& printer, bool laser) {
    PrinterPort port = PortOf(printer);
    if (port.kind == 0) {
        bool timedOut = false;
        // The laser's status is read before CheckPrinter, the other printer's after it. The lowest
        // bit set gives up in both cases.
        if (laser) timedOut = (PrinterStatus(port.number) & 1) != 0;
        if (timedOut) return 1;
        if (CheckPrinter(port.number) == kPrinterGivenUp) return 1;
        if (!laser && (PrinterStatus(port.number) & 1) != 0) return 1;
    } else if (port.number == 0 || port.number == 1) {
        // A copy, so that filling in the port number leaves the stored settings alone.
        SerialPortSpec line = Config.SerialPorts[port.number];
        line.port = static_cast<uint8_t>(port.number);
        SerialInit(&line);
    }
    int pitch = PrintJob.Pitch;
    // The laser is sent a code for pitch 3 only; a pitch outside 1 to 3 sends none to either
    // printer.
    if (pitch >= 1 && pitch <= 3 && (!laser || pitch > 2)) SendSlot(printer, pitch);
    SendSlot(printer, PrintJob.LetterQuality == 'Y' ? kSlotQualityOn : kSlotQualityOff);
    return 0;
}

int OpenFileJob() {
    PrintJob.OutputFile = host::CreateFile(FileJobName().c_str(), host::kFileText, true);
    if (PrintJob.OutputFile < 0) return 1;
    // Unlike in OpenPrinter, a pitch outside 1 to 3 is taken as 3 here.
    int pitch = PrintJob.Pitch >= 1 && PrintJob.Pitch <= 3 ? PrintJob.Pitch : 3;
    WriteFileCode(pitch + 1);
    WriteFileCode(PrintJob.LetterQuality == 'Y' ? 5 : 6);
    return 0;
}

// The preview's output of one text (not the line end).
void PreviewText(const char* text) {
    constexpr int kColumns = 125;
    std::size_t length = std::strlen(text);
    if (length > kColumns) length = kColumns;  // a longer text is cut at the page width
    // The row is changed before drawing, so a text is not split. Five characters at column 120
    // make 125 and stay; at column 121 they go to the next row. This moves the preview only:
    // LinesOnPage does not count it.
    if (static_cast<int>(length) + PrintJob.ScreenColumn > kColumns) {
        PrintJob.ScreenColumn = 1;
        ++PrintJob.ScreenRow;
        if (PrintJob.ScreenRow == kPreviewRows + 1) PreviewPageFull();
    }
    std::memcpy(GraphicsPage.CellText, text, length);
    GraphicsPage.CellText[length] = 0;
    GraphicsPage.PointX1 = PrintJob.ScreenColumn;
    GraphicsPage.PointY1 = PrintJob.ScreenRow;
    DrawCellText();
    PrintJob.ScreenColumn = static_cast<int16_t>(PrintJob.ScreenColumn + length);
}

void PrintBlanksTo(int column) {
    // Has to come before the blanks: once one of them has raised LineColumn, BeginPage would no
    // longer take the page for a fresh one, and the heading would be missing.
    BeginPage();
    int blanks = column - PrintJob.LineColumn;
    // At least one blank keeps neighbouring texts apart. From column 10 to 20 there are 10 blanks;
    // to column 8, already passed, there is one.
    if (blanks < 1) blanks = 1;
    for (int i = 0; i < blanks; ++i) {
        EmitText(" ");
        ++PrintJob.LineColumn;
    }
}

}  // namespace

int OpenPrintJob() {
    // Zero lines and zero column are what BeginPage takes for a fresh page, and it raises the page
    // number to 1 for the first.
    PrintJob.LinesOnPage = 0;
    PrintJob.LineColumn = 0;
    PrintJob.PageNumber = 0;
    PrintJob.SubHeading[0] = 0;
    // Cleared before any output, since EmitText opens the job again while this is 1.
    Config.PrinterChanged = 0;
    CloseOutputFile();
    UsePdfPrintouts();
    FinishPortJobs();  // what went before is a job of its own
    CheckPageLength();
    ResetPrinter();
    switch (Config.PrinterType) {
        case 'M':
            return OpenPrinter(Config.Printers[0], false);
        case 'L':
            return OpenPrinter(Config.Printers[1], true);
        case 'F':
            return OpenFileJob();
        case 'S':
            OpenPreview();
            return 0;
        // An unknown type counts as opened, and EmitText then drops its text.
        default:
            return 0;
    }
}

void PrintAt(int column, const char* text) {
    PrintBlanksTo(column);
    PrintText(text);
}

void PoundAt(int column) {
    PrintBlanksTo(column);
    PrintPound();
}

void PrintText(const char* text) {
    BeginPage();
    std::string printed = text;
    if (PrintJob.TrimTrailingSpaces == 1) {
        std::size_t end = printed.size();
        while (end > 1 && printed[end - 1] == ' ') --end;
        printed.resize(end);
    }
    char type = Config.PrinterType;
    // The underline codes are sent apart from the text, so they do not count in LineColumn. The
    // preview shows underlining as a change of colour.
    if (PrintJob.UnderlineTexts == 1) {
        if (type == 'M') SendSlot(Config.Printers[0], kSlotUnderlineOn);
        if (type == 'L') SendSlot(Config.Printers[1], kSlotUnderlineOn);
        if (type == 'F') WriteFileCode(7);
        if (type == 'S') SetPreviewColour(Normal);
    }
    EmitText(printed.c_str());
    if (PrintJob.UnderlineTexts == 1) {
        if (type == 'M') SendSlot(Config.Printers[0], kSlotUnderlineOff);
        if (type == 'L') SendSlot(Config.Printers[1], kSlotUnderlineOff);
        if (type == 'F') WriteFileCode(8);
        if (type == 'S') SetPreviewColour(Bright);
    }
    PrintJob.LineColumn = static_cast<int16_t>(PrintJob.LineColumn + printed.size());
}

void PrintPound() {
    switch (Config.PrinterType) {
        case 'M':
            SendSlot(Config.Printers[0], kSlotPound);
            break;
        case 'L':
            SendSlot(Config.Printers[1], kSlotPound);
            break;
        case 'F':
            WriteFileCode(3);
            break;
        case 'S':
            // PoundText is copied by its full size, so the end of the string is set separately.
            std::memcpy(GraphicsPage.CellText, Config.PoundText, sizeof Config.PoundText);
            GraphicsPage.CellText[sizeof Config.PoundText] = 0;
            GraphicsPage.PointX1 = PrintJob.ScreenColumn;
            GraphicsPage.PointY1 = PrintJob.ScreenRow;
            DrawPoundText();
            ++PrintJob.ScreenColumn;
            break;
        default:
            break;
    }
    // The sign takes one column, however many bytes its code has.
    ++PrintJob.LineColumn;
}

void EmitText(const char* text) {
    // A change of printer starts a new job before this text goes out, with the line and page
    // counts back at zero.
    if (Config.PrinterChanged == 1) OpenPrintJob();
    char type = Config.PrinterType;
    if (type == 'S') PollPreviewKeys();
    switch (type) {
        case 'M':
            SendMarkedText(Config.Printers[0], text);
            break;
        case 'L':
            SendMarkedText(Config.Printers[1], text);
            break;
        case 'F':
            WriteOutput(text);
            break;
        case 'S':
            // Quiet output silences the preview only; printers and files still get the text.
            if (PrintJob.QuietOutput == 1) break;
            // A line end is recognised only as a text of its own, so callers must not put it
            // inside a longer one.
            if (std::strcmp(text, kLineEnd) == 0) {
                ++PrintJob.ScreenRow;
                PrintJob.ScreenColumn = 1;
                if (PrintJob.ScreenRow == kPreviewRows + 1) PreviewPageFull();
            } else {
                PreviewText(text);
            }
            break;
        default:
            break;
    }
}

void BeginPage() {
    if (PrintJob.LinesOnPage != 0 || PrintJob.LineColumn != 0) return;
    CheckPageLength();
    // The heading goes out through EmitText and not PrintText, which would call BeginPage again
    // while the page still counts as fresh.
    for (int i = 0; i < PrintJob.TopMargin; ++i) EmitText(kLineEnd);
    SetPreviewColour(Frame);
    EmitText(PrintJob.HeadingText);
    SetPreviewColour(Bright);
    EmitText(kLineEnd);
    for (int i = 0; i < PrintJob.HeadingGap; ++i) EmitText(kLineEnd);
    // Set before the subheading: PrintAt and EndLine call BeginPage again, and a count above zero
    // makes it return at once. A top margin of 3 and a gap of 2 give 6, the heading line included.
    PrintJob.LinesOnPage = static_cast<int16_t>(PrintJob.TopMargin + PrintJob.HeadingGap + 1);
    PrintJob.LineColumn = 0;
    ++PrintJob.PageNumber;
    if (PrintJob.SubHeading[0] != 0) {
        PrintAt(1, PrintJob.SubHeading);
        EndLine();
    }
}

void EndLine() {
    // An empty line on a fresh page still brings the heading with it.
    BeginPage();
    EmitText(kLineEnd);
    PrintJob.LineColumn = 0;
    ++PrintJob.LinesOnPage;
    if (PrintJob.LinesOnPage !=
        PrintJob.PageLength - PrintJob.FooterGap - PrintJob.BottomMargin - 1)
        return;
    // FinishPage runs down the page quietly; the footer must show in the preview all the same.
    PrintJob.QuietOutput = 0;
    for (int i = 0; i < PrintJob.FooterGap; ++i) EmitText(kLineEnd);
    for (int i = 0; i < PrintJob.FooterIndent; ++i) EmitText(" ");
    SetPreviewColour(Frame);
    EmitText(PrintJob.FooterText);
    if (PrintJob.ShowPageNumber == 1) {
        char number[8];
        std::snprintf(number, sizeof number, "%d", PrintJob.PageNumber);
        EmitText(number);
    }
    SetPreviewColour(Bright);
    EmitText(kLineEnd);
    for (int i = 0; i < PrintJob.BottomMargin; ++i) EmitText(kLineEnd);
    if (PrintJob.FormFeedAtPageEnd == 'Y') {
        // Quiet keeps the preview from drawing the form feed as a character.
        PrintJob.QuietOutput = 1;
        EmitText("\f");
        PrintJob.QuietOutput = 0;
    }
    PrintJob.LineColumn = 0;
    // The next heading waits for the next text, so a job ending here leaves no empty page behind.
    PrintJob.LinesOnPage = 0;
}

void FinishPage() {
    // The lines that fill the page reach the printer or file but do not move the preview. A page
    // not yet begun has a count of zero, and nothing is printed.
    PrintJob.QuietOutput = 1;
    while (PrintJob.LinesOnPage != 0) EndLine();
    PrintJob.QuietOutput = 0;
}

void ClosePrintJob() {
    if (Config.PrinterType == 'S') ClosePreview();
    // The reset comes before the file and the port jobs are finished, so it still belongs to this
    // job; the report comes last, when they are complete.
    ResetPrinter();
    CloseOutputFile();
    FinishPortJobs();
    ReportPrinterJobs();
}
