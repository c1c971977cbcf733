// The installation's configuration (CCONF.DAT) and user details (UDETS.DAT).
#pragma once

#include <cstdint>

#include "suite/screen/serial_line.h"

// Text attributes of the colour set by role.
enum ColourRole : int {
    Backdrop = 0,
    Normal = 1,
    Bright = 2,
    Highlight = 3,
    Error = 4,
    Frame = 5,
};

constexpr int kColourCount = 13;
constexpr int kPrinterSlots = 10;
constexpr int kPrinterSlotSize = 50;

// A printer: a 50-byte name and ten 50-byte control-code slots, each a
// zero-terminated byte string in which 255 stands for 0. Slot 0 holds the
// port kind (0 parallel, 1 serial) and the port number.
struct PrinterDefinition {
    char name[kPrinterSlotSize];
    uint8_t slots[kPrinterSlots][kPrinterSlotSize];
};

struct SystemConfig {
    int16_t DisplayType;  // 1 mono, 2 colour adapter with mono attributes, 3-4 colour
    char StationCode[4];  // [0] PrinterSwitch, [1..2] TerminalNumber
    char DataPath[20];    // empty or ending in a backslash
    char Fields[6][20];   // lines 5 to 10, kept in file order
    char InstallationCode[20];
    uint16_t ColourSet[kColourCount];
    PrinterDefinition Printers[2];  // 0 matrix "EPSON/IBM", 1 laser "HP LASERJET"
    char PrinterType;               // 'M', 'L', 'F' file, 'S' screen preview
    int16_t PrinterChanged;
    SerialPortSpec SerialPorts[2];
    char BoxChars[8][2];  // horizontal, vertical, TL, TR, top tee, BL, BR, bottom tee
    uint8_t BoxRange[49];
    char PoundText[2];
};

struct UserDetails {
    char CompanyName[61];
};

extern SystemConfig Config;
extern UserDetails User;

// The printer switch and the terminal number of this workstation.
inline char PrinterSwitch() {
    return Config.StationCode[0];
}
inline const char* TerminalNumber() {
    return Config.StationCode + 1;
}

void LoadConfiguration();
void LoadUserDetails();
// Turns a code list ("27,40,115, ", "176-223, ") into bytes in out
// (zero-terminated; at most outSize bytes including the terminator).
// Returns the number of bytes before the terminator.
int ParseCodeList(const char* text, uint8_t* out, int outSize);
// Sets BoxChars to the lines of style 1 (single), 2 (double), 3 (double
// horizontal, single vertical) or 4 (single horizontal, double vertical);
// any other style changes nothing.
void SelectBoxStyle(int style);

// Answers whether the display shows colours, for a CCONF.DAT that asks for
// detection (DisplayType 9): yes gives DisplayType 4, no gives 1. The
// terminal's answer unless a test installs its own (nullptr restores it).
using ColourDisplayProbe = bool (*)();
void SetColourDisplayProbe(ColourDisplayProbe probe);
