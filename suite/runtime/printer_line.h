// The "Printer Selected : " status line, which ReadKey redraws while it
// waits. Choosing the printer is the print library's (suite/print/printer_select.h).
#pragma once

#include <cstdint>

// Where DrawPrinterLine writes its line (window-relative, 1-based); column 0
// switches the line off.
struct PrinterLinePlace {
    int16_t column;
    int16_t row;
};
extern PrinterLinePlace PrinterLinePos;

// The "Printer Selected : " status line at PrinterLinePos.
void DrawPrinterLine();
