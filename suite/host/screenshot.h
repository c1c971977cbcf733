// Screenshots: the text screen saved as a text dump or a PNG picture (see
// suite/render/screen_picture.h for both forms), for the headless console's
// dumps and the tests.
#pragma once

#include <cstdint>

#include "suite/render/screen_picture.h"

namespace host {

// Saves the cells and cursor as a text dump. 0, or -1 when the file cannot
// be written.
[[nodiscard]] int SaveScreenText(const char* path, const uint8_t* cells, int column, int row, int shape);
// Saves them as a PNG picture in the screen font (ScreenFont). 0, or -1 when
// no font could be loaded or the file cannot be written.
[[nodiscard]] int SaveScreenPng(const char* path, const uint8_t* cells, int column, int row, int shape);

// Saves the text memory and cursor as they stand now: a PNG when path ends
// in ".png", else a text dump. 0 or -1.
[[nodiscard]] int SaveScreenshot(const char* path);

}  // namespace host
