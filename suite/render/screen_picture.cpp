// The screen's cells drawn as pixels in a console font and written out as a
// text dump, with no console and no file involved.
#include "suite/render/screen_picture.h"

#include <cstdio>
#include <cstring>

#include "suite/render/cp437.h"
#include "suite/render/text_screen.h"

namespace host {
namespace {

// Turns a block of character and attribute byte pairs into either a UTF-8 listing or an RGB pixel
// buffer. Both public functions walk the cells row by row, with the character at index (r *
// kScreenColumns + c) * 2 and its attribute one byte later. Both take the cursor 0-based with its
// shape, keep no state between calls and leave the cells untouched.
const char* ShapeName(int shape) {
    switch (shape) {
        case kCursorHidden:
            return "hidden";
        case kCursorUnderline:
            return "underline";
        default:
            return "block";
    }
}

}  // namespace

std::string ScreenTextDump(const uint8_t* cells, int column, int row, int shape) {
    std::string out;
    char line[64];
    std::snprintf(line, sizeof line, "cursor %d,%d %s\n", column + 1, row + 1, ShapeName(shape));
    out += line;
    for (int r = 0; r < kScreenRows; ++r) {
        std::snprintf(line, sizeof line, "%2d|", r + 1);
        out += line;
        for (int c = 0; c < kScreenColumns; ++c)
            AppendUtf8(out, Cp437ToUnicode(cells[(r * kScreenColumns + c) * 2]));
        out += "|\n";
    }
    out += "attributes\n";
    for (int r = 0; r < kScreenRows; ++r) {
        std::snprintf(line, sizeof line, "%2d", r + 1);
        out += line;
        int c = 0;
        while (c < kScreenColumns) {
            // Runs stop at the row's end even when the next row goes on in the same attribute, so
            // the counts of a row add up to 80.
            uint8_t a = cells[(r * kScreenColumns + c) * 2 + 1];
            int run = 1;
            // The column test must come first: on the last row the cell after column 79 lies
            // outside the screen.
            while (c + run < kScreenColumns && cells[(r * kScreenColumns + c + run) * 2 + 1] == a)
                ++run;
            std::snprintf(line, sizeof line, " %02X*%d", a, run);
            out += line;
            c += run;
        }
        out += "\n";
    }
    return out;
}

void RenderScreen(const uint8_t* cells, int column, int row, int shape, const Cp437Font& font,
                  std::vector<uint8_t>* rgb, int* width, int* height) {
    const int cw = font.width, ch = font.height;
    *width = kScreenColumns * cw;
    *height = kScreenRows * ch;
    rgb->assign(static_cast<size_t>(*width) * *height * 3, 0);
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            uint8_t character = cells[(r * kScreenColumns + c) * 2];
            uint8_t attr = cells[(r * kScreenColumns + c) * 2 + 1];
            const uint8_t* fg = kPcPalette[attr & 0x0F];
            // Three bits pick the background, so bit 7 has no effect here: attribute 0x9F gives
            // background 1 and foreground 15.
            const uint8_t* bg = kPcPalette[(attr >> 4) & 0x07];
            const bool cursorHere = c == column && r == row && shape != kCursorHidden;
            // Underline cursor: the cell's two bottom lines; block: all.
            const int cursorFrom = !cursorHere ? ch : shape == kCursorUnderline ? ch - 2 : 0;
            for (int y = 0; y < ch; ++y) {
                uint32_t bits = font.rows[character][y];
                uint8_t* px = &(*rgb)[((static_cast<size_t>(r) * ch + y) * *width + c * cw) * 3];
                for (int x = 0; x < cw; ++x, px += 3) {
                    // Cursor lines are solid foreground whatever the glyph holds. In a font 8
                    // wide, x = 0 tests bit 7.
                    bool on = y >= cursorFrom || ((bits >> (cw - 1 - x)) & 1);
                    std::memcpy(px, on ? fg : bg, 3);
                }
            }
        }
    }
}

}  // namespace host
