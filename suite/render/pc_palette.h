// The sixteen colours of the PC's colour display as RGB: the one table that
// the text screen's pictures, the sixteen-colour graphics picture and the
// terminal's direct colours are all drawn from.
#pragma once

#include <cstdint>

namespace host {

// PC colours 0 to 15: black, blue, green, cyan, red, magenta, brown, light
// grey, then the same eight bright (dark grey ... white).
inline constexpr uint8_t kPcPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The RGB colour of PC colour 0..15 (the low four bits of index).
inline void PcColour(int index, uint8_t rgb[3]) {
    const uint8_t* c = kPcPalette[index & 15];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

}  // namespace host
