// The small font of the graphics layer: 5 x 8 pixel cells, narrow enough for
// 125 text columns across 640 pixels. Covers the printable ASCII characters,
// the pound sign (156), the box-drawing characters (179-218) and the blocks
// (219-223); any other character shows as a small hollow box.
#pragma once

#include <cstdint>

namespace host {

constexpr int kSmallFontWidth = 5;
constexpr int kSmallFontHeight = 8;

// The eight rows of character c; bit 4 is the leftmost of the five pixels.
const uint8_t* SmallGlyph(uint8_t c);

}  // namespace host
