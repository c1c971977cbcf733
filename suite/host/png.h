// Writing PNG pictures.
#pragma once

#include <cstdint>

namespace host {

// Writes an 8-bit RGB picture (width x height pixels, 3 bytes each, row by
// row) to path. 0, or -1 when the file cannot be written.
int WritePng(const char* path, int width, int height, const uint8_t* rgb);

}  // namespace host
