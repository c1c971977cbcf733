// Pictures and text dumps of the screen.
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
// picture is 8 x 16 pixels a cell (the font's cell size) in the 16 colours
// of the PC's colour display, with the cursor drawn where it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

std::string ScreenTextDump(const uint8_t* cells, int column, int row, int shape);
int SaveScreenText(const char* path, const uint8_t* cells, int column, int row, int shape);

// The screen drawn as RGB pixels; false when no font could be loaded.
bool RenderScreen(const uint8_t* cells, int column, int row, int shape, std::vector<uint8_t>* rgb,
                  int* width, int* height);
int SaveScreenPng(const char* path, const uint8_t* cells, int column, int row, int shape);

// Saves the text memory and cursor as they stand now: a PNG when path ends
// in ".png", else a text dump. 0 or -1.
int SaveScreenshot(const char* path);

// The RGB colour of PC colour 0..15.
void PcColour(int index, uint8_t rgb[3]);

}  // namespace host
