// Console font files (PSF 1 and 2, plain or gzip-compressed) read from disk
// and turned into the PC character set by suite/render/psf_font.h, for
// drawing pictures of the screen.
#pragma once

#include <string>
#include <vector>

#include "suite/render/psf_font.h"

namespace host {

// Builds the PC character set from the fonts at paths (see BuildCp437Font):
// fonts that cannot be read are skipped like fonts that are no PSF font. 0,
// or -1 when the first font cannot be read.
[[nodiscard]] int LoadCp437Font(const std::vector<std::string>& paths, Cp437Font* font);

// The font for screen pictures: the console.font setting when set (a PSF
// file), else the 8 x 16 VGA fonts of the console-setup package. Loaded once;
// nullptr when no font could be read.
const Cp437Font* ScreenFont();

}  // namespace host
