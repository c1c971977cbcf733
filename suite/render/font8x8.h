// The built-in 8 x 8 font of the graphics layer (code page 437).
#pragma once

#include <cstdint>

namespace host {

// Row r of character c is kFont8x8[c][r]; bit 7 is the leftmost pixel.
extern const uint8_t kFont8x8[256][8];

}  // namespace host
