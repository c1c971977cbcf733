// The framebuffer behind graphics.h, for the showing and saving code.
#pragma once

#include <cstdint>
#include <vector>

namespace host::graphics {

struct Framebuffer {
    bool active = false;
    int width = 0;
    int height = 0;
    int colours = 2;
    int background = 0;           // what colour 0 shows as (16-colour adapters)
    std::vector<uint8_t> pixels;  // colour numbers, row after row
};

const Framebuffer& Screen();
// The RGB of colour number c as the display shows it.
void ColourRgb(int c, uint8_t rgb[3]);
// The text memory as it was when graphics mode was entered.
const std::vector<uint8_t>& SavedTextMemory();

}  // namespace host::graphics
