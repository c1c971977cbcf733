// Printer selection over MULTPRN.DAT, the printer-ready check with its error
// box, the screen print, and F4 and Shift-F10 as hot-keys.
#include "suite/print/printer_select.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "suite/forms/forms.h"
#include "suite/host/clock.h"
#include "suite/host/dospath.h"
#include "suite/host/files.h"
#include "suite/host/ports.h"
#include "suite/host/process.h"
#include "suite/host/settings.h"
#include "suite/host/terminal.h"
#include "suite/print/pdf_printing.h"
#include "suite/print/print_job.h"
#include "suite/print/print_messages.h"
#include "suite/render/keycodes.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/screen/ports.h"
#include "suite/screen/screen.h"

namespace {

constexpr int kPrinters = 7;
constexpr int kEntryWidth = 20;
constexpr int kListBytes = 400;
using host::kEsc;
static_assert(kPrinterReadyIdle == host::kPrinterReady);
static_assert(kPrinterReadyBusy == host::kPrinterSelected);
constexpr const char* kScratchDir = "\\MVARDO\\";

struct PrinterList {
    char entries[kPrinters][kEntryWidth + 1];
    char codes[kPrinters][4];
};

// Takes the lines of MULTPRN.DAT: a line is complete at its CR (an LF after
// it is skipped); Ctrl-Z, a form feed or an LF of its own ends the list.
void ReadPrinterLines(const char* data, long size, PrinterList* list) {
    std::string line;
    int count = 0;
    for (long i = 0; i < size && count < kPrinters; ++i) {
        char c = data[i];
        if (c == 26 || c == 12 || c == '\n') break;
        if (c != '\r') {
            line += c;
            continue;
        }
        std::string padded = line;
        padded.resize(23, ' ');
        std::memcpy(list->codes[count], padded.data(), 3);
        list->codes[count][3] = 0;
        std::memcpy(list->entries[count] + 1, padded.data() + 4, kEntryWidth - 1);
        ++count;
        line.clear();
        if (i + 1 < size && data[i + 1] == '\n') ++i;
    }
}

// Splits a command line at blanks, as the command interpreter would.
std::vector<std::string> CommandWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + ' ') {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// The printer command for printer i of the list.
std::vector<std::string> PrinterCommand(const PrinterList& list, int i) {
    std::string selector(list.codes[i], 2);
    std::string line;
    if (PrinterSwitch() == 'P') {
        std::string name = list.entries[i] + 1;
        line = "PRNMGR SELECT " + selector + " " + name;
        while (!line.empty() && line.back() == ' ') line.pop_back();
    } else {
        line = "PRINTER " + selector;
    }
    return CommandWords(line);
}

// The host program a command word names: the setting command.<word>, else an
// executable file of that name in the working directory (in any case), else
// the search path.
std::string ProgramPath(const char* word) {
    std::string key = "command.";
    for (const char* p = word; *p != 0; ++p)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    std::string configured = host::Setting(key.c_str());
    if (!configured.empty()) return configured;
    std::string local;
    if (std::strchr(word, '/') == nullptr && host::ResolveDosPath(word, &local) &&
        host::FileExists(word)) {
        if (local.find('/') == std::string::npos) local = "./" + local;
        return local;
    }
    std::string found = host::FindExecutable(word);
    if (found.empty()) {
        std::string lower = key.substr(8);
        found = host::FindExecutable(lower);
    }
    return found;
}

void WriteAt(int column, int row, const char* text) {
    PlaceScreenCursor(static_cast<uint16_t>(column), static_cast<uint16_t>(row));
    WriteText(text);
}

// The printer box: six lines of 41 characters at column 20, rows 9 to 14,
// with its shadow.
constexpr int kBoxWidth = 41;
constexpr int kBoxRows = 6;
using BoxLines = std::string[kBoxRows];

using namespace print_messages;

// A text as one box line: centred when it leaves a blank each side, else
// from the second column; a longer one loses its start ("...") when it is a
// file name, its end otherwise.
std::string BoxLine(const std::string& text, bool keepEnd = false) {
    std::string shown = text;
    if (static_cast<int>(shown.size()) > kBoxWidth - 1) {
        int keep = kBoxWidth - 4;
        shown = keepEnd ? "..." + shown.substr(shown.size() - keep) : shown.substr(0, keep) + "...";
    }
    int before = (kBoxWidth - static_cast<int>(shown.size())) / 2;
    if (static_cast<int>(shown.size()) > kBoxWidth - 2) before = 1;
    std::string line(static_cast<std::size_t>(before), ' ');
    line += shown;
    line.resize(kBoxWidth, ' ');
    return line;
}

// Draws the box in attr, saving what it covers into saved.
void DrawPrinterBox(const BoxLines& lines, uint16_t attr, uint8_t* saved) {
    SaveScreenRect(20, 9, 62, 15, saved);
    SetTextAttr(attr);
    for (int row = 0; row < kBoxRows; ++row) WriteAt(20, 9 + row, lines[row].c_str());
    DrawShadow(20, 62, 9, 15);
}

uint16_t ErrorBoxAttr() {
    if (Config.DisplayType < 3) return Config.ColourSet[Highlight];
    return static_cast<uint16_t>(((Config.ColourSet[Error] & 7) << 4) |
                                 (Config.ColourSet[Normal] & 15));
}

// Shows the error box until a key; true when the key was Esc.
bool ErrorBoxGivesUp(const BoxLines& lines) {
    uint8_t saved[ScreenRectBytes(20, 9, 62, 15)];
    uint16_t attr = GetTextAttr();
    ErrorBeep();
    ErrorBeep();
    DrawPrinterBox(lines, ErrorBoxAttr(), saved);
    ReadKey();
    RestoreScreenRect(20, 9, 62, 15, saved);
    SetTextAttr(attr);
    return IsCharKey(LastKey, kEsc);
}

// Milliseconds the note after a job stays up: the setting print.notice.
int NoticeMs() {
    constexpr int kDefaultMs = 3000;
    constexpr long kLongestMs = 60000;
    std::string value = host::Setting("print.notice");
    if (value.empty()) return kDefaultMs;
    char* end = nullptr;
    long ms = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != 0 || ms < 0) return kDefaultMs;
    return static_cast<int>(ms > kLongestMs ? kLongestMs : ms);
}

// The note that names the file a job went to.
void ShowJobNote(const host::PortJobReport& report) {
    bool pdf =
        report.file.size() > 4 && report.file.compare(report.file.size() - 4, 4, ".pdf") == 0;
    BoxLines lines = {kBlankLine,
                      BoxLine(pdf ? kSavedAsPdf : kWrittenToFile),
                      kBlankLine,
                      BoxLine(report.file, true),
                      pdf ? kBlankLine : BoxLine(kNoPrinterSetFor + report.port + ")"),
                      kBlankLine};
    uint8_t saved[ScreenRectBytes(20, 9, 62, 15)];
    uint16_t attr = GetTextAttr();
    DrawPrinterBox(lines, Config.DisplayType < 3 ? Config.ColourSet[Highlight] : 0x30, saved);
    host::RefreshDisplay();
    int ms = NoticeMs();
    if (ms > 0) host::Pause(ms);
    RestoreScreenRect(20, 9, 62, 15, saved);
    SetTextAttr(attr);
}

// A reason in one or two box lines, broken at a blank.
void SplitReason(const std::string& reason, std::string* first, std::string* second) {
    constexpr std::size_t kRoom = kBoxWidth - 2;
    *first = reason;
    second->clear();
    if (reason.size() <= kRoom) return;
    std::size_t cut = reason.rfind(' ', kRoom);
    if (cut == std::string::npos || cut == 0) cut = kRoom;
    *first = reason.substr(0, cut);
    *second = reason.substr(reason[cut] == ' ' ? cut + 1 : cut);
}

// Where a refused job is kept: the full path when it fits, else its name
// (the port's file in the working directory).
std::string KeptLine(const std::string& file) {
    std::string line = kKeptIn + file;
    if (static_cast<int>(line.size()) <= kBoxWidth - 2) return line;
    std::size_t slash = file.rfind('/');
    return kKeptIn + (slash == std::string::npos ? file : file.substr(slash + 1));
}

// The box for a job its target refused, until it gets there or Esc. The
// reason may take two lines: the heading moves up into the top line.
void ShowJobFailure(host::PortJobReport report) {
    while (!report.problem.empty()) {
        std::string first;
        std::string second;
        SplitReason(report.problem, &first, &second);
        BoxLines lines = {kNotResponding,
                          BoxLine(first),
                          second.empty() ? kBlankLine : BoxLine(second),
                          BoxLine(KeptLine(report.file), true),
                          report.retryable ? kRetryOrGiveUp : kAnyKey,
                          kBlankLine};
        if (ErrorBoxGivesUp(lines) || !report.retryable) return;
        report = host::RetryPortJob(report.port);
    }
}

// The hot-keys: with a printer switch other than '$' each does its work,
// and the key then counts as Insert.
constexpr KeyEvent kInsertKey = {1, kScanInsert};

void PrinterChoiceKey() {
    if (PrinterSwitch() == '$') return;
    SelectPrinter();
    LastKey = kInsertKey;
}

void ScreenPrintKey() {
    if (PrinterSwitch() == '$') return;
    PrintScreen(0);
    LastKey = kInsertKey;
}

}  // namespace

void RegisterPrinterHotKeys() {
    RegisterHotKey(kScanF4, PrinterChoiceKey);
    RegisterHotKey(kScanShiftF10, ScreenPrintKey);
}

void SelectPrinter() {
    PrinterList list;
    for (int i = 0; i < kPrinters; ++i) {
        std::memcpy(list.entries[i], kNotAvailable, kEntryWidth + 1);
        std::memcpy(list.codes[i], "000", 4);
    }
    int16_t keptIndex = ChoiceBoxIndex;
    int handle = host::OpenFile("MULTPRN.DAT", host::kFileRead, host::kFileRaw);
    if (handle < 0) return;
    char data[kListBytes];
    long got = host::ReadFile(handle, data, sizeof data);
    (void)host::CloseFile(handle);  // read only
    if (got > 0) ReadPrinterLines(data, got, &list);

    uint8_t saved[ScreenRectBytes(28, 7, 55, 17)];
    SaveScreenRect(28, 7, 55, 17, saved);
    uint16_t kept[4] = {Config.ColourSet[Normal], Config.ColourSet[Bright],
                        Config.ColourSet[Highlight], Config.ColourSet[Frame]};
    if (Config.DisplayType > 2) {
        Config.ColourSet[Normal] = 0x30;
        Config.ColourSet[Highlight] = 0x0F;
        Config.ColourSet[Frame] = 0x30;
    }
    DrawShadow(29, 52, 8, 17);
    ChoiceBoxIndex = 0;
    const char* choices[kPrinters + 2] = {"29,8"};
    for (int i = 0; i < kPrinters; ++i) choices[i + 1] = list.entries[i];
    choices[kPrinters + 1] = "";
    ChoiceBox(choices);
    RestoreScreenRect(28, 7, 55, 17, saved);

    int chosen = ChoiceBoxIndex >= 0 && ChoiceBoxIndex < kPrinters ? ChoiceBoxIndex : 0;
    Config.PrinterType = list.codes[chosen][2];
    std::vector<std::string> words = PrinterCommand(list, chosen);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    RunCommand(argv.data());

    Config.ColourSet[Normal] = kept[0];
    Config.ColourSet[Bright] = kept[1];
    Config.ColourSet[Highlight] = kept[2];
    Config.ColourSet[Frame] = kept[3];
    SetTextAttr(Config.ColourSet[Bright]);
    ChoiceBoxIndex = keptIndex;
    Config.PrinterChanged = 1;
}

int CheckPrinter(int port) {
    UsePdfPrintouts();
    int status = PrinterStatus(port);
    while (status != kPrinterReadyIdle && status != kPrinterReadyBusy) {
        std::string problem = host::PrinterPortProblem(port);
        BoxLines lines = {
            kBlankLine,    kNotResponding, problem.empty() ? kBlankLine : BoxLine(problem),
            kCheckPrinter, kRetryOrGiveUp, kBlankLine};
        if (ErrorBoxGivesUp(lines)) return kPrinterGivenUp;
        status = PrinterStatus(port);
    }
    return status;
}

void ReportFileJobFailure(const std::string& file, int error) {
    std::string first;
    std::string second;
    SplitReason(std::strerror(error), &first, &second);
    BoxLines lines = {BoxLine(kNotWritten),
                      BoxLine(file, true),
                      BoxLine(first),
                      second.empty() ? kBlankLine : BoxLine(second),
                      kAnyKey,
                      kBlankLine};
    (void)ErrorBoxGivesUp(lines);  // nothing to try again: any key goes on
}

void ReportPrinterJobs() {
    for (const host::PortJobReport& report : host::TakePortJobReports()) {
        if (report.problem.empty())
            ShowJobNote(report);
        else
            ShowJobFailure(report);
    }
}

int MakeUniqueName(char name[9]) {
    name[0] = 0;
    char path[128];
    int handle = host::CreateUniqueFile(kScratchDir, path, sizeof path);
    if (handle < 0) return 1;
    (void)host::CloseFile(handle);  // empty: it only reserves the name
    std::size_t length = std::strlen(path);
    if (length < 8) return 1;
    std::memcpy(name, path + length - 8, 8);
    name[8] = 0;
    return 0;
}

void PrintScreen(int mode) {
    if (CheckPrinter(0) == kPrinterGivenUp) return;
    constexpr int kColumns = host::kScreenColumns;
    constexpr int kCells = host::kScreenColumns * host::kScreenRows;
    char characters[kCells];
    const uint8_t* memory = host::TextMemory();
    for (int i = 0; i < kCells; ++i) characters[i] = static_cast<char>(memory[i * 2]);

    char name[9];
    if (MakeUniqueName(name) != 0) return;
    std::string reserved = std::string(kScratchDir) + name;
    // Scratch files: the create below empties one that stays, and the
    // reserving file is only a name.
    (void)host::DeleteFile(name);
    int file = host::CreateFile(name, host::kFileRaw, true);
    if (file < 0) {
        (void)host::DeleteFile(reserved.c_str());
        return;
    }
    bool written = host::WriteFile(file, characters, kCells) == kCells &&
                   host::SeekFile(file, 0, host::kSeekSet) == 0;
    if (written) {
        if (mode != 1) {
            PrintJob.Pitch = 2;
            OpenPrintJob();
        }
        for (int i = 0; i < kCells; ++i) {
            char c = 0;
            if (host::ReadFile(file, &c, 1) != 1) break;
            PrintChar(0, 0, static_cast<uint8_t>(c));
            if ((i + 1) % kColumns == 0) {
                PrintChar(0, 0, 13);
                PrintChar(0, 0, 10);
            }
        }
        if (mode != 1) {
            ResetPrinter();
            ClosePrintJob();
        }
        FinishPortJobs();
        ReportPrinterJobs();
    }
    // The scratch copy of the screen is done with, printed or not.
    (void)host::CloseFile(file);
    (void)host::DeleteFile(name);
    // The empty file that reserved the name goes too (when the working
    // directory is the scratch directory it was the file just deleted).
    (void)host::DeleteFile(reserved.c_str());
}

int RunCommand(const char* const* words) {
    if (words == nullptr || words[0] == nullptr) return -1;
    std::string program = ProgramPath(words[0]);
    if (program.empty()) return -1;
    std::vector<char*> argv;
    std::vector<std::string> copies;
    for (const char* const* w = words; *w != nullptr; ++w) copies.emplace_back(*w);
    for (std::string& c : copies) argv.push_back(c.data());
    argv.push_back(nullptr);
    return host::RunAndWait(program.c_str(), argv.data(), true);
}
