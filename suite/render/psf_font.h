// Console fonts (PSF 1 and 2) read from their bytes and arranged in the PC
// character set's order, for drawing pictures of the screen. Finding and
// reading the font files is the host's (suite/host/console_font.h).
#pragma once

#include <cstdint>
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

// Builds the PC character set from fonts, each the whole (uncompressed)
// contents of a PSF file, in order of preference: each character takes its
// glyph from the first font whose Unicode table holds its code point (or a
// close stand-in, such as the solid triangles for 16 and 17). Fonts that are
// no PSF font, and fonts whose cell size differs from the first one's, are
// skipped. 0, or -1 when the first font is no PSF font.
int BuildCp437Font(const std::vector<std::vector<uint8_t>>& fonts, Cp437Font* font);

}  // namespace host
