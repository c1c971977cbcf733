// The PNG file writer: the picture encoded by suite/render, then written to
// the file in one piece.
#include "suite/host/png.h"

#include <cstdio>
#include <vector>

namespace host {

int WritePng(const std::string& hostPath, int width, int height, const uint8_t* rgb,
             PngColours colours) {
    std::vector<uint8_t> png;
    if (EncodePng(width, height, rgb, colours, &png) != 0) return -1;
    std::FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (file == nullptr) return -1;
    bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(hostPath.c_str());
    return ok ? 0 : -1;
}

}  // namespace host
