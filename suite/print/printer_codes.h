// Printer definition slots and the control codes a print job sends.
#pragma once

#include "suite/runtime/config.h"

enum : int {
    kSlotPort = 0,
    kSlotPitch10 = 1,
    kSlotPitch12 = 2,
    kSlotCondensed = 3,
    kSlotQualityOn = 4,
    kSlotQualityOff = 5,
    kSlotPound = 6,
    kSlotUnderlineOn = 7,
    kSlotUnderlineOff = 8,
};

// Fixed sequences, the same on every printer.
constexpr const char* kShiftOutCodes = "27,14, ";  // markup '^'
constexpr const char* kBoldOnCodes = "27,69, ";    // markup '@', odd occurrences
constexpr const char* kBoldOffCodes = "27,70, ";   // markup '@', even occurrences
constexpr const char* kMatrixResetCodes = "27,64, ";
constexpr const char* kLaserResetCodes = "27,69, ";

constexpr uint8_t kPoundSign = 156;

// The port of a printer, from slot 0: kind 0 parallel, other serial.
struct PrinterPort {
    int kind;
    int number;
};
PrinterPort PortOf(const PrinterDefinition& printer);

// Sends one slot of the definition on the printer's port.
void SendSlot(const PrinterDefinition& printer, int slot);
// Sends a code list (ParseCodeList) on the printer's port.
void SendCodes(const PrinterDefinition& printer, const char* codeList);
// Sends text on the printer's port with the markup characters turned into
// control codes: '|' underline on / off, '^' shift out, '@' bold on / off,
// the pound sign the printer's own; both states start off at every call.
void SendMarkedText(const PrinterDefinition& printer, const char* text);
