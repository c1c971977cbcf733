// Console fonts (PSF 1 and 2, plain or gzip-compressed) arranged in the PC
// character set's order, for drawing pictures of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Cp437Font {
    int width = 0;   // pixels, at most 32
    int height = 0;  // pixels, at most 32
    // Glyph rows of the 256 PC characters: bit (width - 1 - x) of
    // rows[ch][y] is the pixel at x.
    uint32_t rows[256][32] = {};
    // Characters for which no font held a glyph (drawn as an empty box).
    std::vector<int> missing;
};

// Builds the PC character set from the fonts at paths: each character takes
// its glyph from the first font whose Unicode table holds its code point (or
// a close stand-in, such as the solid triangles for 16 and 17). Fonts whose
// cell size differs from the first one's are skipped. 0, or -1 when the
// first font cannot be read.
int LoadCp437Font(const std::vector<std::string>& paths, Cp437Font* font);

// The font for screen pictures: the console.font setting when set (a PSF
// file), else the 8 x 16 VGA fonts of the console-setup package. Loaded once;
// nullptr when no font could be read.
const Cp437Font* ScreenFont();

}  // namespace host
