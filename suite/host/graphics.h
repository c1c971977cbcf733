// The graphics screen of the print preview: entering and leaving graphics
// mode (the text screen kept meanwhile), showing the picture on the
// terminal and saving it as a PNG file. The framebuffer and its drawing are
// suite/render/framebuffer.h.
//
// Setting preview.display chooses how PresentGraphics shows the picture:
// "sixel" (the terminal draws sixel images), "cells" (a reduced rendering
// in the text cells), or "auto" (default: sixel when the terminal's answer
// to the device attributes request lists sixel graphics, else cells).
// Setting preview.graphics = off makes InitGraph fail as if no adapter were
// present.
#pragma once

#include <string>

#include "suite/host/png.h"
#include "suite/render/framebuffer.h"

namespace host {

// Enters graphics mode; the device is cleared to colour 0. Returns kGraphOk
// or an error result (nothing changes then).
[[nodiscard]] int InitGraph(int driver, int mode, const char* driverPath);
// Leaves graphics mode; the text screen shows again as it was.
void CloseGraph();
// Writes an image as a PNG file (host::WritePng of png.h). 0, or -1 when it
// cannot be written.
[[nodiscard]] inline int WritePng(const std::string& hostPath, const GraphicsImage& image) {
    return WritePng(hostPath, image.width, image.height, image.rgb.data(), PngColours::kUnmarked);
}
// Shows the picture to the user (see preview.display).
void PresentGraphics();

}  // namespace host
