// PNG pictures encoded into memory (libpng). Writing them to a file is the
// host's: suite/host/png.h.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// Whether a picture says it is in sRGB (an sRGB chunk after the header).
// The screen pictures always have; the preview's pages never have.
enum class PngColours { kUnmarked, kSrgb };

// Encodes an 8-bit RGB picture (width x height pixels, 3 bytes each, row by
// row) as a PNG file's bytes in *png. 0, or -1 for an empty picture or when
// libpng fails (*png then holds nothing useful).
int EncodePng(int width, int height, const uint8_t* rgb, PngColours colours,
              std::vector<uint8_t>* png);

}  // namespace host
