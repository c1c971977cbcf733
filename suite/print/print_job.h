// Print jobs: one module-wide job that lays out pages (margins, heading,
// sub-heading, body, footer with page number, form feed) and sends its text
// to the matrix printer ('M'), the laser printer ('L'), a .PRN file ('F') or
// the graphics screen preview ('S'), by Config.PrinterType. Any other
// printer type runs the page logic and sends nothing.
//
// A report: set HeadingText, FooterText and the layout fields;
// LoadPrinterSetup(0); set Pitch; OpenPrintJob; for each body line PrintAt /
// PoundAt as needed, then EndLine; FinishPage; ClosePrintJob.
#pragma once

#include <cstdint>

constexpr int kFileCodeSize = 50;

struct PrintJobState {
    char LetterQuality = 'N';        // 'Y': start codes choose letter quality
    char FormFeedAtPageEnd = 'Y';    // 'Y': a form feed ends every page
    int16_t SetupValue1 = 0;         // columns 6-7 of the printer setup line
    int16_t SetupValue2 = 0;         // columns 8-9 (73 when 0)
    int16_t UnderlineTexts = 0;      // 1: PrintText underlines its texts
    int16_t TrimTrailingSpaces = 0;  // 1: PrintText leaves out trailing blanks
    int16_t TopMargin = 2;
    int16_t HeadingGap = 2;
    int16_t FooterGap = 2;
    int16_t BottomMargin = 2;
    int16_t FooterIndent = 0;
    int16_t ShowPageNumber = 1;
    int16_t PageNumber = 0;
    int16_t Pitch = 3;  // 1: 10 characters per inch, 2: 12, 3: condensed
    int16_t PageLength = 65;
    int OutputFile = -1;  // host file handle of a file job
    int OutputError = 0;  // the reason its first write failed (errno); 0 while none has
    char FileBaseName[9] = "";
    int16_t ScreenColumn = 0;  // next text cell of the preview, 1-based
    int16_t ScreenRow = 0;
    char FooterText[255] = "";
    char HeadingText[255] = "";
    const char (*FileCodes)[kFileCodeSize] = nullptr;  // a file job's codes
    int16_t QuietOutput = 0;                           // 1: the preview draws nothing
    char QuitProgram[13] = "";
    int16_t LinesOnPage = 0;
    int16_t LineColumn = 0;
    char SubHeading[300] = "";
    char QuitArgument[13] = "";
};

extern PrintJobState PrintJob;

// The name a file job gets when FileBaseName is empty.
constexpr const char* kDefaultFileBaseName = "REPORT";

// Opens the job: resets the printer and sends its start codes, opens the
// .PRN file or enters the preview. Returns 0, or 1 when the printer is not
// ready and the user gave up, the parallel port reported a time-out, or the
// .PRN file could not be created.
int OpenPrintJob();
// Blanks up to column (at least one), then the text.
void PrintAt(int column, const char* text);
// Blanks up to column (at least one), then the pound sign.
void PoundAt(int column);
// The text, underlined and trimmed as the job says; LineColumn advances.
void PrintText(const char* text);
// The printer's pound sign; LineColumn advances by one.
void PrintPound();
// The one place where output leaves the job (markup turned into control
// codes on the printers).
void EmitText(const char* text);
// Ends a body line; the line that fills the body prints the page end.
void EndLine();
// Fills the page with blank lines and prints its footer (nothing at the top
// of a page).
void FinishPage();
// Ends the job: keeps the last preview page up until a key, resets the
// printer, closes the file and hands the output to the port.
void ClosePrintJob();
// At the top of a new page: top margin, heading, gap, sub-heading.
void BeginPage();

// The preview's pause prompts at the bottom row.
void AskQuit();
void AskContinue();
// Clears the preview page and draws its prompt and rule.
void StartPreviewPage();

// Reads the chosen line (from 0) of PRINTER.PDF into PrinterType and the
// page fields; nothing changes when the file or the line is missing.
void LoadPrinterSetup(int line);
// Sends the chosen printer's reset sequence (nothing for 'F', 'S' and others).
void ResetPrinter();
