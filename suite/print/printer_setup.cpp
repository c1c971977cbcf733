// PRINTER.PDF: the printer setup lines a program chooses from by number.
#include <cstring>
#include <string>

#include "suite/host/files.h"
#include "suite/print/print_job.h"
#include "suite/render/keycodes.h"
#include "suite/runtime/config.h"

namespace {

constexpr int kSetupBytes = 80;
constexpr int kSetupColumns = 9;
using host::kCtrlZ;

// The platform's text-to-number reading of a short field: white space,
// a sign, digits up to the first other character; 0 without digits.
int16_t FieldNumber(const std::string& field) {
    std::size_t i = 0;
    while (i < field.size() && std::strchr(" \t\r\n\f\v", field[i]) != nullptr) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int value = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9')
        value = value * 10 + field[i++] - '0';
    return static_cast<int16_t>(negative ? -value : value);
}

}  // namespace

void LoadPrinterSetup(int line) {
    int handle = host::OpenFile("PRINTER.PDF", host::kFileRead, host::kFileRaw);
    if (handle < 0) return;
    char raw[kSetupBytes];
    long got = host::ReadFile(handle, raw, sizeof raw);
    (void)host::CloseFile(handle);  // read only
    if (got < 0) return;

    // Text mode: CRs dropped, Ctrl-Z ends the data.
    std::string data;
    bool complete = got < kSetupBytes;  // the whole file is in hand
    for (long i = 0; i < got; ++i) {
        if (raw[i] == kCtrlZ) {
            complete = true;
            break;
        }
        if (raw[i] != '\r') data += raw[i];
    }

    std::size_t start = 0;
    for (int skipped = 0; skipped < line; ++skipped) {
        std::size_t lf = data.find('\n', start);
        if (lf == std::string::npos) return;  // too few lines
        start = lf + 1;
    }
    std::size_t lf = data.find('\n', start);
    // A line that runs past the bytes read may go on in the file: refused.
    if (lf == std::string::npos && (!complete || start == data.size())) return;
    std::string chosen =
        data.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    chosen.resize(kSetupColumns, ' ');

    Config.PrinterType = chosen[0];
    PrintJob.PageLength = FieldNumber(chosen.substr(1, 2));
    PrintJob.FormFeedAtPageEnd = chosen[3];
    PrintJob.LetterQuality = chosen[4];
    PrintJob.SetupValue1 = FieldNumber(chosen.substr(5, 2));
    PrintJob.SetupValue2 = FieldNumber(chosen.substr(7, 2));
    if (PrintJob.SetupValue2 == 0) PrintJob.SetupValue2 = 73;
}
