// CCONF.DAT and UDETS.DAT, read once at start into Config and User.
#include "suite/runtime/config.h"

#include <cstring>

#include "suite/host/files.h"
#include "suite/host/terminal.h"
#include "suite/runtime/colours.h"
#include "suite/runtime/printer_defs.h"

namespace {

constexpr int kConfigBytes = 950;  // only the start of CCONF.DAT is read
constexpr int kUserBytes = 60;     // of UDETS.DAT
constexpr int kDetectDisplay = 9;
constexpr char kDefaultCompany[] = "Corvalint Insurance Systems";
constexpr char kBoxRangeCodes[] = "176-223, ";
constexpr int kBoxRangeFirst = 176;

// BoxRange indices (code - 176) of each style, in BoxChars order.
constexpr uint8_t kBoxStyles[4][8] = {
    {20, 3, 42, 15, 18, 16, 41, 17},
    {29, 10, 25, 11, 27, 24, 12, 26},
    {29, 3, 37, 8, 33, 36, 14, 31},
    {20, 10, 38, 7, 34, 35, 13, 32},
};

constexpr SystemConfig InitialConfig() {
    SystemConfig c{};
    c.PrinterType = 'M';
    for (int i = 0; i < 8; ++i)
        c.BoxChars[i][0] = static_cast<char>(kBoxRangeFirst + kBoxStyles[0][i]);
    return c;
}

bool TerminalHasColour() {
    return host::DisplayHasColour();
}

ColourDisplayProbe colourProbe = TerminalHasColour;

// Reads up to size bytes of an open file; returns how many, -1 on failure.
long ReadUpTo(int handle, uint8_t* buffer, long size) {
    long total = 0;
    while (total < size) {
        long n = host::ReadFile(handle, buffer + total, static_cast<std::size_t>(size - total));
        if (n < 0) return -1;
        if (n == 0) break;
        total += n;
    }
    return total;
}

// The lines of the configuration text, one after the other. A line ends at
// LF; a CR before the LF belongs to the line end. A line cut off by the
// end of the bytes read still counts.
class LineReader {
  public:
    LineReader(const uint8_t* bytes, long size) : bytes_(bytes), size_(size) {}

    // The next line, without its end; false when there is none.
    bool Next(const uint8_t** start, long* length) {
        if (pos_ >= size_) return false;
        long begin = pos_;
        while (pos_ < size_ && bytes_[pos_] != '\n') ++pos_;
        long end = pos_;
        if (pos_ < size_) ++pos_;  // past the LF
        if (end > begin && bytes_[end - 1] == '\r') --end;
        *start = bytes_ + begin;
        *length = end - begin;
        return true;
    }

  private:
    const uint8_t* bytes_;
    long size_;
    long pos_ = 0;
};

// The field of a line: the bytes before its first comma, cut to the width
// of out (size includes the terminator). No line, or no comma, is empty.
void ReadField(LineReader* lines, char* out, int size) {
    std::memset(out, 0, static_cast<std::size_t>(size));
    const uint8_t* line;
    long length;
    if (!lines->Next(&line, &length)) return;
    const void* comma = std::memchr(line, ',', static_cast<std::size_t>(length));
    if (comma == nullptr) return;
    long fieldLength = static_cast<const uint8_t*>(comma) - line;
    if (fieldLength > size - 1) fieldLength = size - 1;
    std::memcpy(out, line, static_cast<std::size_t>(fieldLength));
}

// The display type of line 2: its first character as a digit (0 for any
// other character); a missing or empty line asks for detection.
int16_t ReadDisplayType(LineReader* lines) {
    const uint8_t* line;
    long length;
    if (!lines->Next(&line, &length) || length == 0) return kDetectDisplay;
    return line[0] >= '0' && line[0] <= '9' ? static_cast<int16_t>(line[0] - '0') : 0;
}

int16_t DetectDisplayType() {
    return colourProbe() ? 4 : 1;
}

}  // namespace

constinit SystemConfig Config = InitialConfig();
UserDetails User{};

void SetColourDisplayProbe(ColourDisplayProbe probe) {
    colourProbe = probe != nullptr ? probe : TerminalHasColour;
}

void LoadConfiguration() {
    uint8_t bytes[kConfigBytes];
    long size = 0;
    int handle = host::OpenFile("CCONF.DAT", host::kFileRead, host::kFileRaw);
    if (handle >= 0) {
        size = ReadUpTo(handle, bytes, kConfigBytes);
        if (size < 0) size = 0;
        (void)host::CloseFile(handle);  // read only
    }

    LineReader lines(bytes, size);
    const uint8_t* skipped;
    long skippedLength;
    lines.Next(&skipped, &skippedLength);  // line 1: free text
    Config.DisplayType = ReadDisplayType(&lines);
    ReadField(&lines, Config.StationCode, sizeof Config.StationCode);
    ReadField(&lines, Config.DataPath, sizeof Config.DataPath);
    for (char* field : Config.Fields) ReadField(&lines, field, sizeof Config.Fields[0]);
    ReadField(&lines, Config.InstallationCode, sizeof Config.InstallationCode);

    if (Config.PrinterType != 'L') Config.PrinterType = 'M';
    if (Config.DisplayType == kDetectDisplay) Config.DisplayType = DetectDisplayType();
    std::memcpy(Config.ColourSet, ColourTable(Config.DisplayType), sizeof Config.ColourSet);
    ParseCodeList(kBoxRangeCodes, Config.BoxRange, sizeof Config.BoxRange);
    SelectBoxStyle(2);
    Config.PoundText[0] = static_cast<char>(156);
    Config.PoundText[1] = '\0';
    LoadUserDetails();
    FillPrinterDefinitions(Config.InstallationCode, Config.Printers);
}

void LoadUserDetails() {
    int handle = host::OpenFile("UDETS.DAT", host::kFileRead, host::kFileText);
    long size = -1;
    uint8_t bytes[kUserBytes];
    if (handle >= 0) {
        size = ReadUpTo(handle, bytes, kUserBytes);
        (void)host::CloseFile(handle);  // read only
    }
    std::memset(User.CompanyName, 0, sizeof User.CompanyName);
    if (size < 0) {
        std::strcpy(User.CompanyName, kDefaultCompany);
        return;
    }
    // The first line is the name. An LF anywhere in the bytes read ends it,
    // so that a long name never takes in the start of the next line; a CR
    // left over from a line end cut off by the read limit goes with it.
    long length = size;
    const void* lf = std::memchr(bytes, '\n', static_cast<std::size_t>(size));
    if (lf != nullptr) length = static_cast<const uint8_t*>(lf) - bytes;
    if (length > 0 && bytes[length - 1] == '\r') --length;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    std::memcpy(User.CompanyName, bytes, static_cast<std::size_t>(length));
}

void SelectBoxStyle(int style) {
    if (style < 1 || style > 4) return;
    for (int i = 0; i < 8; ++i) {
        Config.BoxChars[i][0] = static_cast<char>(Config.BoxRange[kBoxStyles[style - 1][i]]);
        Config.BoxChars[i][1] = '\0';
    }
}
