// The graphics screen's framebuffer: one per display adapter, with the
// drawing operations the print preview needs, the built-in 8 x 8 font and a
// small font, and the picture as RGB, sixel image or text cells. Entering and
// leaving graphics mode, showing and saving the picture are the host's
// (suite/host/graphics.h).
//
// Adapters (driver, mode): Hercules monochrome (7, 0) 720 x 348, two colours;
// CGA (1, 4) 640 x 200, two colours; EGA (3, 1) 640 x 350, sixteen colours.
// Coordinates are device pixels from the top-left corner; drawing outside
// the device is clipped. Text is drawn with (x, y) its top-left corner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kDriverCga = 1;
constexpr int kDriverEga = 3;
constexpr int kDriverHercules = 7;
constexpr int kModeCgaHigh = 4;
constexpr int kModeEgaHigh = 1;
constexpr int kModeHercules = 0;

// Results of InitGraph.
constexpr int kGraphOk = 0;
constexpr int kGraphNotDetected = -2;
constexpr int kGraphInvalidDriver = -4;
constexpr int kGraphInvalidMode = -10;

constexpr int kFontBuiltIn = 0;
constexpr int kFontSmall = 2;
constexpr int kHorizontal = 0;
constexpr int kUserSize = 0;

// The message text for a result.
const char* GraphErrorMessage(int result);
bool InGraphicsMode();

int GraphWidth();   // pixels across, 0 outside graphics mode
int GraphHeight();  // pixels down
int ColourCount();  // 2 or 16

// Colour 0 shows as this colour (0-15) where the adapter allows it.
void SetBkColor(int colour);
void ClearDevice();
void SetColor(int colour);
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);  // 0 off the device
// A straight line in the current colour, both ends included.
void Line(int x1, int y1, int x2, int y2);

// Font, direction (only horizontal) and size (0: the user size of
// SetUserCharSize for the small font, 1 for the built-in font).
void SetTextStyle(int font, int direction, int size);
void SetUserCharSize(int multX, int divX, int multY, int divY);
int TextWidth(const char* text);
int TextHeight(const char* text);
// Draws the text (code page 437) in the current colour.
void OutTextXY(int x, int y, const char* text);

// The picture as the display shows it: width x height RGB triples.
struct GraphicsImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
// The current picture, each pixel repeated scaleX times across and scaleY
// times down.
GraphicsImage CaptureGraphics(int scaleX, int scaleY);
// The sixel escape sequence that draws the current picture.
std::string SixelImage();
// The reduced rendering in text cells: columns x rows cells (character and
// attribute bytes, as the text memory holds them), each cell standing for
// two stacked blocks of the picture.
std::vector<uint8_t> CellRendering(int columns, int rows);

}  // namespace host
