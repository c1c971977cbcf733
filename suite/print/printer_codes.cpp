// Printer definition slots, markup characters and the printer reset.
#include "suite/print/printer_codes.h"

#include "suite/print/print_job.h"
#include "suite/screen/ports.h"

namespace {

// 255 stands for 0 in the definitions, also in the port bytes.
int PortByte(uint8_t byte) {
    // A slot 0 that begins 255, 1 therefore gives kind 0, a parallel port, and number 1.
    return byte == 255 ? 0 : byte;
}

}  // namespace

PrinterPort PortOf(const PrinterDefinition& printer) {
    return {PortByte(printer.slots[kSlotPort][0]), PortByte(printer.slots[kSlotPort][1])};
}

void SendSlot(const PrinterDefinition& printer, int slot) {
    PrinterPort port = PortOf(printer);
    PrintString(port.kind, port.number, printer.slots[slot]);
}

void SendCodes(const PrinterDefinition& printer, const char* codeList) {
    uint8_t codes[kPrinterSlotSize];
    ParseCodeList(codeList, codes, sizeof codes);
    PrinterPort port = PortOf(printer);
    PrintString(port.kind, port.number, codes);
}

// Sends "|Total|" as the underline-on slot, five single characters and the underline-off slot.
// Markup should be paired within one call: the states are local, so after an odd '|' the printer
// stays underlined and the next call's first '|' sends "on" again.
void SendMarkedText(const PrinterDefinition& printer, const char* text) {
    PrinterPort port = PortOf(printer);
    bool underline = false;
    bool bold = false;
    for (const char* p = text; *p != 0; ++p) {
        // Unsigned, because where char is signed the pound sign's 156 would be negative and never
        // equal kPoundSign.
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == '|') {
            SendSlot(printer, underline ? kSlotUnderlineOff : kSlotUnderlineOn);
            underline = !underline;
        } else if (c == '^') {
            // Has no state to toggle, unlike '|' and '@': each '^' sends the same codes.
            SendCodes(printer, kShiftOutCodes);
        } else if (c == '@') {
            SendCodes(printer, bold ? kBoldOffCodes : kBoldOnCodes);
            bold = !bold;
        } else if (c == kPoundSign) {
            SendSlot(printer, kSlotPound);
        } else {
            // PrintString is given a zero-terminated string, so a single character needs its own
            // terminator.
            char one[2] = {static_cast<char>(c), 0};
            PrintString(port.kind, port.number, one);
        }
    }
}

void ResetPrinter() {
    if (Config.PrinterType == 'M') SendCodes(Config.Printers[0], kMatrixResetCodes);
    if (Config.PrinterType == 'L') SendCodes(Config.Printers[1], kLaserResetCodes);
}
