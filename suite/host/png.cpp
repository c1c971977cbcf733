#include "suite/host/png.h"

#include <png.h>

#include <cstring>

namespace host {

int WritePng(const char* path, int width, int height, const uint8_t* rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&image, path, 0, rgb, 0, nullptr);
    png_image_free(&image);
    return ok ? 0 : -1;
}

}  // namespace host
