// Writing PNG pictures to files: encoded in memory by suite/render/png.h,
// the bytes written here. The one way the suite saves a picture.
#pragma once

#include <cstdint>
#include <string>

#include "suite/render/png.h"

namespace host {

// Writes an 8-bit RGB picture (width x height pixels, 3 bytes each, row by
// row) to the host file path, replacing it. 0, or -1 when the picture is
// empty or the file cannot be written (a file left part-written is removed).
[[nodiscard]] int WritePng(const std::string& hostPath, int width, int height, const uint8_t* rgb,
             PngColours colours);

}  // namespace host
