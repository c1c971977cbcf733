// The framebuffer behind framebuffer.h, for the code that shows, encodes and
// switches it: the pixels, the colours, and starting and stopping it.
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

// The device size and colours of an adapter's mode: kGraphOk, or
// kGraphInvalidDriver / kGraphInvalidMode.
int AdapterMode(int driver, int mode, int* width, int* height, int* colours);
// Starts the framebuffer at that size, cleared to colour 0, with the drawing
// state (colour, font, sizes) as at the start of graphics mode.
void StartFramebuffer(int width, int height, int colours);
// Marks the framebuffer inactive (its pixels stay until the next start).
void StopFramebuffer();

}  // namespace host::graphics
