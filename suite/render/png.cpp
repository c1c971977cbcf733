// The one PNG encoder of the suite: libpng's writer with its output kept in
// a byte buffer, so that nothing here touches a file.
#include "suite/render/png.h"

#include <png.h>

#include <cstddef>

namespace host {
namespace png_encoding {

void Append(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector that EncodePng hands to png_set_write_fn. libpng calls this many
    // times per picture, so the bytes are added at the end.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// It has to exist although it does nothing: given no flush function, libpng uses its own, which
// treats the pointer as a FILE.
void NoFlush(png_structp) {}

}  // namespace png_encoding

int EncodePng(int width, int height, const uint8_t* rgb, PngColours colours,
              std::vector<uint8_t>* out) {
    out->clear();
    if (width <= 0 || height <= 0) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero and leads
    // to the clean-up. info is tested first, so setjmp is not reached with a null png.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return -1;
    }
    png_set_write_fn(png, out, &png_encoding::Append, &png_encoding::NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The chunk has to be set before png_write_info, which writes it out.
    if (colours == PngColours::kSrgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are packed without padding. The cast makes the product size_t, so large pictures do
        // not overflow int.
        png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace host
