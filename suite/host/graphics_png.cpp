// PNG files of graphics pictures (libpng).
#include <png.h>

#include <cstdio>

#include "suite/host/graphics.h"

namespace host {

// Writes a picture as an 8-bit RGB PNG, row by row, with libpng reporting its errors by a jump
// back to one cleanup branch that removes the partial file.
int WritePng(const std::string& hostPath, const GraphicsImage& image) {
    if (image.width <= 0 || image.height <= 0) return -1;
    std::FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (file == nullptr) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng does not return from an error but jumps back here, so setjmp must come before the
    // calls that write.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(file);
        std::remove(hostPath.c_str());
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Rows are width * 3 bytes without padding; the cast makes the whole product size_t, so it
        // cannot overflow an int.
        png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 0 : -1;
}

}  // namespace host
