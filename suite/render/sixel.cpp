// Sixel images of the graphics picture, for terminals that draw them: the
// framebuffer encoded as a DCS string, one colour register a colour.
#include <algorithm>
#include <string>

#include "suite/render/framebuffer.h"
#include "suite/render/framebuffer_state.h"

namespace host {
namespace sixel {

// Run-length coded sixel characters: "!n" repeats the next one n times.
void AppendRun(std::string& out, char sixel, int count) {
    if (count <= 0) return;
    if (count > 3)
        out += "!" + std::to_string(count) + sixel;
    else
        out.append(static_cast<std::size_t>(count), sixel);
}

}  // namespace sixel

std::string SixelImage() {
    const graphics::Framebuffer& fb = graphics::Screen();
    if (!fb.active) return "";
    // Two-line adapters have tall pixels: every row is drawn twice.
    int repeat = fb.height <= 200 ? 2 : 1;
    int height = fb.height * repeat;
    std::string out = "\033P0;1;0q\"1;1;" + std::to_string(fb.width) + ";" + std::to_string(height);
    for (int c = 0; c < fb.colours; ++c) {
        uint8_t rgb[3];
        graphics::ColourRgb(c, rgb);
        out += "#" + std::to_string(c) + ";2;" + std::to_string(rgb[0] * 100 / 255) + ";" +
               std::to_string(rgb[1] * 100 / 255) + ";" + std::to_string(rgb[2] * 100 / 255);
    }
    auto pixel = [&](int x, int y) {
        return fb.pixels[static_cast<std::size_t>(y / repeat) * fb.width + x];
    };
    for (int band = 0; band < height; band += 6) {
        bool firstColour = true;
        for (int c = 0; c < fb.colours; ++c) {
            std::string line;
            bool used = false;
            char last = 0;
            int run = 0;
            for (int x = 0; x < fb.width; ++x) {
                int bits = 0;
                for (int r = 0; r < 6 && band + r < height; ++r)
                    if (pixel(x, band + r) == c) bits |= 1 << r;
                used = used || bits != 0;
                char sixel = static_cast<char>(63 + bits);
                if (sixel == last) {
                    ++run;
                } else {
                    sixel::AppendRun(line, last, run);
                    last = sixel;
                    run = 1;
                }
            }
            if (!used) continue;
            if (last != '?') sixel::AppendRun(line, last, run);  // trailing blanks need not be sent
            if (!firstColour) out += "$";
            out += "#" + std::to_string(c) + line;
            firstColour = false;
        }
        out += "-";
    }
    out += "\033\\";
    return out;
}

}  // namespace host
