// Showing the graphics picture: a sixel image on terminals that say they
// draw them, otherwise a reduced rendering in the text cells with half
// blocks.
#include <unistd.h>

#include <cstring>
#include <string>

#include "suite/host/graphics.h"
#include "suite/host/graphics_internal.h"
#include "suite/host/settings.h"
#include "suite/host/terminal.h"

namespace host {
namespace {

constexpr uint8_t kUpperHalf = 223;
constexpr uint8_t kLowerHalf = 220;
constexpr uint8_t kFullBlock = 219;

// The text colour nearest a picture colour.
int TextColour(int colour, int colours) {
    return colours == 2 ? (colour != 0 ? 15 : 0) : colour & 15;
}

// The colour that stands for a block: its most common lit colour, 0 when
// nothing in it is lit.
int BlockColour(const graphics::Framebuffer& fb, int x0, int x1, int y0, int y1) {
    int counts[16] = {};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            ++counts[fb.pixels[static_cast<std::size_t>(y) * fb.width + x] & 15];
    int best = 0;
    for (int c = 1; c < 16; ++c)
        if (counts[c] > 0 && (best == 0 || counts[c] > counts[best])) best = c;
    return best;
}

// preview.display: sixel, cells, or auto (the console is asked whether it
// draws sixel images).
bool TerminalDrawsSixel() {
    std::string mode = Setting("preview.display", "auto");
    if (mode == "sixel") return true;
    if (mode != "auto") return false;
    return TheConsole().DrawsSixel();
}

}  // namespace

std::vector<uint8_t> CellRendering(int columns, int rows) {
    const graphics::Framebuffer& fb = graphics::Screen();
    std::vector<uint8_t> cells(static_cast<std::size_t>(columns) * rows * 2, 0);
    if (!fb.active || columns <= 0 || rows <= 0) return cells;
    int back = fb.colours == 16 ? fb.background & 7 : 0;
    for (int r = 0; r < rows; ++r) {
        int top = r * 2 * fb.height / (rows * 2);
        int middle = (r * 2 + 1) * fb.height / (rows * 2);
        int bottom = (r * 2 + 2) * fb.height / (rows * 2);
        for (int c = 0; c < columns; ++c) {
            int x0 = c * fb.width / columns;
            int x1 = (c + 1) * fb.width / columns;
            int upper = BlockColour(fb, x0, x1, top, middle);
            int lower = BlockColour(fb, x0, x1, middle, bottom);
            uint8_t ch = ' ';
            int fore = 7;
            int below = back;
            if (upper != 0 && lower != 0 && upper == lower) {
                ch = kFullBlock, fore = TextColour(upper, fb.colours);
            } else if (upper != 0) {
                ch = kUpperHalf, fore = TextColour(upper, fb.colours);
                if (lower != 0) below = TextColour(lower, fb.colours) & 7;
            } else if (lower != 0) {
                ch = kLowerHalf, fore = TextColour(lower, fb.colours);
            }
            uint8_t* cell = &cells[(static_cast<std::size_t>(r) * columns + c) * 2];
            cell[0] = ch;
            cell[1] = static_cast<uint8_t>(below << 4 | fore);
        }
    }
    return cells;
}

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
    if (TerminalDrawsSixel() && isatty(STDOUT_FILENO)) {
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
