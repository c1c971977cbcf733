// Reads back a screen picture to check what it shows.
#pragma once

#include <png.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "suite/render/screen_picture.h"

namespace formtest {

// The RGB pixels of a PNG file; empty when it cannot be read.
inline std::vector<uint8_t> ReadPng(const std::string& path, unsigned* width, unsigned* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return rgb;
}

// True when the pixel at the top-left corner of a cell (1-based column and
// row, 8 x 16 pixels a cell) has PC colour pc: the cell's background.
inline bool CellBackgroundIs(const std::vector<uint8_t>& rgb, unsigned width, int column, int row,
                             int pc) {
    size_t at = (static_cast<size_t>((row - 1) * 16) * width + (column - 1) * 8) * 3;
    uint8_t c[3];
    host::PcColour(pc, c);
    return at + 2 < rgb.size() && std::memcmp(&rgb[at], c, 3) == 0;
}

// Where the pictures for people to look at go.
inline std::string PictureDir() {
    std::string dir = SUITE_BIN "/../screenshots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace formtest
