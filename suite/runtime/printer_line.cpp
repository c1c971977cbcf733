// The printer status line: the printer type chosen last, at PrinterLinePos.
#include "suite/runtime/printer_line.h"

#include "suite/runtime/config.h"
#include "suite/runtime/runtime_messages.h"
#include "suite/screen/screen.h"

// Shows the current printer choice on a status line that stays off until PrinterLinePos gets a
// nonzero column.
PrinterLinePlace PrinterLinePos = {0, 0};

void DrawPrinterLine() {
    if (PrinterLinePos.column == 0) return;
    HideCursor();
    uint16_t attr = GetTextAttr();
    PlaceCursor(static_cast<uint16_t>(PrinterLinePos.column),
                static_cast<uint16_t>(PrinterLinePos.row));
    SetTextAttr(Config.ColourSet[Bright]);
    WriteText(runtime_messages::kPrinterSelected);
    // Any type but 'L' takes the matrix text, 'F' and 'S' included.
    WriteText(Config.PrinterType == 'L' ? runtime_messages::kLaserPrinter
                                        : runtime_messages::kMatrixPrinter);
    // Text written after this keeps the caller's colour.
    SetTextAttr(attr);
}
