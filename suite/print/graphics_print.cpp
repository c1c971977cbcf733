// The graphics screen as a bit image on the matrix printer.
#include "suite/print/graphics_page.h"
#include "suite/print/pdf_printing.h"
#include "suite/print/printer_codes.h"
#include "suite/print/printer_select.h"
#include "suite/render/framebuffer.h"
#include "suite/runtime/config.h"
#include "suite/screen/ports.h"

// Prints the graphics screen by sending it in strips eight pixels high, each as a
// single-density-high column image with a blank left margin, then ejects the paper and finishes
// the port's jobs.
void PrintGraphicsScreen() {
    UsePdfPrintouts();
    PrinterPort port = PortOf(Config.Printers[0]);
    if (port.kind == 0 && (PrinterStatus(port.number) & 127) != 16) return;
    PrintString(port.kind, port.number, "\r\n");
    int width = GraphicsPage.MaxX;
    // Centres the picture on dot 440: a 720-dot screen gets 80 blank columns.
    int margin = 440 - width / 2;
    if (margin < 0) margin = 0;
    for (int y = 0; y < GraphicsPage.MaxY; y += 8) {
        // The feed of 24/216 inch equals eight dots of 1/72 inch, so strips join without a gap.
        PrintString(port.kind, port.number, "\r\x1bJ\x18\x1bL");
        int dots = width + margin;
        PrintChar(port.kind, port.number, dots & 0xFF);
        PrintChar(port.kind, port.number, dots >> 8);
        for (int i = 0; i < margin; ++i) PrintChar(port.kind, port.number, 0);
        for (int x = 0; x < width; ++x) {
            int column = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (host::GetPixel(x, y + bit) != 0) column |= 0x80 >> bit;
            PrintChar(port.kind, port.number, column);
        }
    }
    PrintChar(port.kind, port.number, 12);
    FinishPortJobs();
    ReportPrinterJobs();
}
