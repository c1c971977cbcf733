// Showing the graphics picture on the terminal: a sixel image on terminals
// that say they draw them, otherwise the reduced rendering in the text cells
// with half blocks.
#include <unistd.h>

#include <cstring>
#include <string>

#include "suite/host/graphics.h"
#include "suite/host/settings.h"
#include "suite/host/terminal.h"

namespace host {
namespace graphics_display {

// preview.display: sixel, cells, or auto (the console is asked whether it
// draws sixel images).
bool TerminalDrawsSixel() {
    std::string mode = Setting("preview.display", "auto");
    if (mode == "sixel") return true;
    if (mode != "auto") return false;
    return TheConsole().DrawsSixel();
}

}  // namespace graphics_display

void PresentGraphics() {
    if (!InGraphicsMode()) return;
    // The picture in the text cells of rows 1-24; row 25 stays for prompts.
    constexpr int kRows = kScreenRows - 1;
    std::vector<uint8_t> cells = CellRendering(kScreenColumns, kRows);
    uint8_t* memory = TextMemory();
    std::memcpy(memory, cells.data(), cells.size());
    for (int c = 0; c < kScreenColumns; ++c) {
        memory[(kRows * kScreenColumns + c) * 2] = ' ';
        memory[(kRows * kScreenColumns + c) * 2 + 1] = 0x07;
    }
    RefreshDisplay();
    if (graphics_display::TerminalDrawsSixel() && isatty(STDOUT_FILENO)) {
        std::string image = "\0337\033[1;1H" + SixelImage() + "\0338";
        const char* p = image.data();
        std::size_t left = image.size();
        while (left > 0) {
            ssize_t n = write(STDOUT_FILENO, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
}

}  // namespace host
