// Pictures and text dumps of the text screen, made from the cells alone.
//
// A text dump is UTF-8: a line with the cursor, the 25 rows of characters
// between bars, then the attributes of each row as runs ("07*10 1F*70" is
// ten cells in 07 then seventy in 1F, hexadecimal):
//
//     cursor 12,5 underline
//      1|...80 characters...|
//     ...
//     25|...|
//     attributes
//      1 07*80
//     ...
//
// Columns and rows in the dump are 1-based, as the suite counts them. The
// picture has the font's cell size a cell (8 x 16 with the screen font) in
// the 16 colours of the PC's colour display, with the cursor drawn where it
// stands. Saving either as a file is the host's (suite/host/screenshot.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite/render/pc_palette.h"  // the colours the picture is drawn in
#include "suite/render/psf_font.h"

namespace host {

// The text dump of kTextMemorySize bytes of cells and the cursor (0-based).
std::string ScreenTextDump(const uint8_t* cells, int column, int row, int shape);

// The screen drawn in font as RGB pixels (*width x *height, 3 bytes each).
void RenderScreen(const uint8_t* cells, int column, int row, int shape, const Cp437Font& font,
                  std::vector<uint8_t>* rgb, int* width, int* height);

}  // namespace host
