// The graphics framebuffer and its drawing operations: pixels, lines and
// text in the two fonts, kept in memory; the picture captured as RGB.
#include "suite/render/framebuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "suite/render/font8x8.h"
#include "suite/render/framebuffer_state.h"
#include "suite/render/pc_palette.h"
#include "suite/render/smallfont.h"

namespace host {
namespace {

// Drawing stores one colour number per pixel, and the numbers become RGB only when the picture is
// captured. One shared screen and the drawing state beside it serve every call, so
// StartFramebuffer has to run before drawing has any effect, and each start resets that state.
// Pixel, line and text drawing all end in Set, which clips and masks. Stopping only clears the
// active flag those drawing calls test.
graphics::Framebuffer screen;
int drawColour = 1;
int font = kFontBuiltIn;
int fontSize = 1;
int userMultX = 1, userDivX = 1, userMultY = 1, userDivY = 1;

// The mask wraps a colour correctly because the counts AdapterMode gives, 2 and 16, are powers of
// two: with 16 colours 17 becomes 1, with two colours 2 becomes 0.
int Fit(int colour) {
    return colour & (screen.colours - 1);
}

void Set(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return;
    screen.pixels[static_cast<std::size_t>(y) * screen.width + x] =
        static_cast<uint8_t>(Fit(colour));
}

void FillRect(int x, int y, int w, int h, int colour) {
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) Set(x + dx, y + dy, colour);
}

// Scaled extent of n small-font pixels.
int ScaleX(int n) {
    // Multiplying before dividing keeps the fraction until the end: 5 at 3/2 gives 7, where taking
    // 3 / 2 first would give 5.
    return n * userMultX / userDivX;
}
int ScaleY(int n) {
    return n * userMultY / userDivY;
}

}  // namespace

namespace graphics {

const Framebuffer& Screen() {
    return screen;
}
void ColourRgb(int c, uint8_t rgb[3]) {
    if (screen.colours == 2) {
        uint8_t v = c != 0 ? 0xFF : 0x00;
        rgb[0] = rgb[1] = rgb[2] = v;
        return;
    }
    // Colour 0 is resolved when it is shown, so SetBkColor changes the captured picture without
    // touching a pixel.
    const uint8_t* p = kPcPalette[c == 0 ? screen.background : c & 15];
    std::memcpy(rgb, p, 3);
}

// Width and height are written only on success, while colours is already 2 when an error comes
// back, so the result has to be tested before the sizes are used.
int AdapterMode(int driver, int mode, int* width, int* height, int* colours) {
    *colours = 2;
    if (driver == kDriverHercules) {
        if (mode != kModeHercules) return kGraphInvalidMode;
        *width = 720, *height = 348;
    } else if (driver == kDriverCga) {
        if (mode != kModeCgaHigh) return kGraphInvalidMode;
        *width = 640, *height = 200;
    } else if (driver == kDriverEga) {
        if (mode != kModeEgaHigh) return kGraphInvalidMode;
        *width = 640, *height = 350, *colours = 16;
    } else {
        return kGraphInvalidDriver;
    }
    return kGraphOk;
}

void StartFramebuffer(int width, int height, int colours) {
    screen.active = true;
    screen.width = width;
    screen.height = height;
    screen.colours = colours;
    screen.background = 0;
    screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    drawColour = colours - 1;
    font = kFontBuiltIn;
    fontSize = 1;
    userMultX = userDivX = userMultY = userDivY = 1;
}

void StopFramebuffer() {
    screen.active = false;
}

}  // namespace graphics

const char* GraphErrorMessage(int result) {
    switch (result) {
        case kGraphOk:
            return "No error";
        case kGraphNotDetected:
            return "Graphics hardware not detected";
        case kGraphInvalidDriver:
            return "Invalid device driver file";
        case kGraphInvalidMode:
            return "Invalid graphics mode for selected driver";
        default:
            return "Graphics error";
    }
}

bool InGraphicsMode() {
    return screen.active;
}
int GraphWidth() {
    return screen.active ? screen.width : 0;
}
int GraphHeight() {
    return screen.active ? screen.height : 0;
}
int ColourCount() {
    return screen.colours;
}

void SetBkColor(int colour) {
    screen.background = colour & 15;
}

void ClearDevice() {
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
}

void SetColor(int colour) {
    drawColour = colour;
}

void PutPixel(int x, int y, int colour) {
    if (screen.active) Set(x, y, colour);
}

int GetPixel(int x, int y) {
    if (!screen.active || x < 0 || y < 0 || x >= screen.width || y >= screen.height) return 0;
    return screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
}

// The error term tracks the distance from the true line with integers only. From (0,0) to (3,1) it
// starts at 3 - 1 = 2 and plots (0,0), (1,0), (2,1), (3,1). Both tests use e2, saved before either
// step changes the error, so one pass can move diagonally. Points off the device are still walked,
// and Set drops them.
void Line(int x1, int y1, int x2, int y2) {
    if (!screen.active) return;
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Set(x1, y1, drawColour);
        if (x1 == x2 && y1 == y2) return;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x1 += sx;
        if (e2 <= dx) err += dx, y1 += sy;
    }
}

void SetTextStyle(int newFont, int /*direction*/, int size) {
    font = newFont == kFontSmall ? kFontSmall : kFontBuiltIn;
    fontSize = size;
}

// One value of zero or less rejects the whole call and keeps the earlier ratios, which protects
// the divisions in ScaleX and ScaleY. The ratios count only while the small font is at kUserSize.
void SetUserCharSize(int multX, int divX, int multY, int divY) {
    if (multX <= 0 || divX <= 0 || multY <= 0 || divY <= 0) return;
    userMultX = multX, userDivX = divX, userMultY = multY, userDivY = divY;
}

int TextWidth(const char* text) {
    int n = static_cast<int>(std::strlen(text));
    if (font == kFontSmall) {
        // Each character's width is rounded before multiplying, matching the step OutTextXY takes;
        // scaling the whole run at once could give another total.
        if (fontSize == kUserSize) return n * ScaleX(kSmallFontWidth);
        return n * kSmallFontWidth * fontSize;
    }
    return n * 8 * std::max(fontSize, 1);
}

int TextHeight(const char* /*text*/) {
    if (font == kFontSmall) {
        return fontSize == kUserSize ? ScaleY(kSmallFontHeight) : kSmallFontHeight * fontSize;
    }
    return 8 * std::max(fontSize, 1);
}

void OutTextXY(int x, int y, const char* text) {
    if (!screen.active) return;
    for (const char* p = text; *p != 0; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (font == kFontSmall) {
            const uint8_t* rows = SmallGlyph(c);
            // Font pixels are placed by their scaled edges, so neighbours meet without gaps when
            // the ratio is uneven: at 3/2 the edges 0, 1, 3, 4 give widths 1, 2, 1. When shrinking
            // makes two edges equal, the minimum of 1 below keeps the stroke visible.
            auto edgeX = [&](int n) { return fontSize == kUserSize ? ScaleX(n) : n * fontSize; };
            auto edgeY = [&](int n) { return fontSize == kUserSize ? ScaleY(n) : n * fontSize; };
            for (int r = 0; r < kSmallFontHeight; ++r)
                for (int col = 0; col < kSmallFontWidth; ++col)
                    if (rows[r] & (0x10 >> col))
                        FillRect(x + edgeX(col), y + edgeY(r),
                                 std::max(edgeX(col + 1) - edgeX(col), 1),
                                 std::max(edgeY(r + 1) - edgeY(r), 1), drawColour);
            x += edgeX(kSmallFontWidth);
        } else {
            int s = std::max(fontSize, 1);
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 8; ++col)
                    if (kFont8x8[c][r] & (0x80 >> col))
                        FillRect(x + col * s, y + r * s, s, s, drawColour);
            x += 8 * s;
        }
    }
}

// Scales below 1 count as 1. Dividing the output position by the scale finds the source pixel, so
// with scaleY 2 output rows 0 and 1 both read row 0. The active flag is not tested: a stopped
// screen still yields its last picture.
GraphicsImage CaptureGraphics(int scaleX, int scaleY) {
    GraphicsImage image;
    scaleX = std::max(scaleX, 1);
    scaleY = std::max(scaleY, 1);
    image.width = screen.width * scaleX;
    image.height = screen.height * scaleY;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            graphics::ColourRgb(
                screen.pixels[static_cast<std::size_t>(y / scaleY) * screen.width + x / scaleX],
                out);
            out += 3;
        }
    }
    return image;
}

}  // namespace host
