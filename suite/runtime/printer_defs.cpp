// The two built-in printer definitions, the matrix and the laser printer, as
// code lists; the installation code changes one slot of each.
#include "suite/runtime/printer_defs.h"

#include <cstring>

namespace {

struct DefinitionText {
    const char* name;
    const char* slots[kPrinterSlots];
};

// Slot order: port, 10 cpi, 12 cpi, condensed, emphasis on, emphasis off,
// pound sign, underline on, underline off, box-drawing range.
constexpr DefinitionText kMatrix = {
    "EPSON/IBM",
    {"0,0, ", "18,27,80, ", "18,27,77, ", "27,80,15, ", "27,120,1, ", "27,120,255, ", "156, ",
     "27,45,1, ", "27,45,255, ", "176-223, "}};
constexpr DefinitionText kLaser = {
    "HP LASERJET",
    {"0,0, ", "27,40,115,49,48,72, ", "27,40,115,49,50,72, ", "27,40,115,49,55,72, ",
     "27,40,115,48,83, ", "27,40,115,48,83, ", "187, ", "27,38,100,48,68, ", "27,38,100,64, ",
     "176-223, "}};

constexpr int kEmphasisOnSlot = 4;
constexpr int kPoundSlot = 6;

void Fill(const DefinitionText& text, PrinterDefinition* out) {
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->name, text.name, sizeof out->name - 1);
    for (int i = 0; i < kPrinterSlots; ++i)
        ParseCodeList(text.slots[i], out->slots[i], kPrinterSlotSize);
}

}  // namespace

void FillPrinterDefinitions(const char* installationCode, PrinterDefinition out[2]) {
    const char* code = installationCode != nullptr ? installationCode : "";
    DefinitionText matrix = kMatrix;
    DefinitionText laser = kLaser;
    if (std::strncmp(code, "QX4417", 6) == 0) matrix.slots[kEmphasisOnSlot] = "27,71,1, ";
    if (std::strncmp(code, "Q0386", 5) == 0) laser.slots[kPoundSlot] = "24, ";
    Fill(matrix, &out[0]);
    Fill(laser, &out[1]);
}
