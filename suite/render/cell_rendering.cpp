// The reduced rendering of the graphics picture in text cells: each cell
// two stacked blocks of the picture, drawn with the half-block characters.
#include <cstddef>

#include "suite/render/framebuffer.h"
#include "suite/render/framebuffer_state.h"

namespace host {
namespace cell_rendering {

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

}  // namespace cell_rendering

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
            int upper = cell_rendering::BlockColour(fb, x0, x1, top, middle);
            int lower = cell_rendering::BlockColour(fb, x0, x1, middle, bottom);
            uint8_t ch = ' ';
            int fore = 7;
            int below = back;
            if (upper != 0 && lower != 0 && upper == lower) {
                ch = cell_rendering::kFullBlock,
                fore = cell_rendering::TextColour(upper, fb.colours);
            } else if (upper != 0) {
                ch = cell_rendering::kUpperHalf,
                fore = cell_rendering::TextColour(upper, fb.colours);
                if (lower != 0) below = cell_rendering::TextColour(lower, fb.colours) & 7;
            } else if (lower != 0) {
                ch = cell_rendering::kLowerHalf,
                fore = cell_rendering::TextColour(lower, fb.colours);
            }
            uint8_t* cell = &cells[(static_cast<std::size_t>(r) * columns + c) * 2];
            cell[0] = ch;
            cell[1] = static_cast<uint8_t>(below << 4 | fore);
        }
    }
    return cells;
}

}  // namespace host
