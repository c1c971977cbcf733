// The text screen: eight numbered windows on the 80 x 25 text memory, text
// output with the "(" ")" highlight, cursor shapes, window moving and
// resizing, and the console keyboard.
//
// The screen is host::TextMemory(): 80 x 25 two-byte cells (character of code
// page 437, then attribute), row after row; the cell at 0-based column c and
// row r is at byte c * 2 + r * 160. Every position given to these operations
// is 1-based, column first. Nothing here allocates memory: window states and
// images live in one fixed save area of 36,000 bytes.
//
// Start-up: InitScreen once, then OpenWindow for window 1, before any other
// operation. Every other operation works on the current window.
//
// Calls that break a limit (a window number outside 1 to 8, a window not yet
// opened, an image larger than its slot, a layout over 36,000 bytes, a
// rectangle off the screen, a framed window smaller than 2 x 2, an output
// position outside the window) are refused: they return kScreenRefused and
// change nothing. Callers that keep the limits may ignore the results.
#pragma once

#include <cstdint>

#include "suite/screen/keyevent.h"

enum : int {
    kScreenDone = 0,
    kScreenRefused = 1,
};

constexpr int kWindowCount = 8;
constexpr int kSaveAreaSize = 36000;
constexpr int kWindowStateSize = 20;
// The eight image sizes of a ScreenSetup add up to at most this: the layout
// takes 8 states + 2 images a window and must fit in the save area.
constexpr int kMaxImageTotal = (kSaveAreaSize - kWindowCount * kWindowStateSize) / 2;

// Given to InitScreen: the image size in bytes of windows 1 to 8 (room for one
// copy of the window's outer rectangle, at least outer width * height * 2),
// then the display type (1 monochrome, any other value colour).
struct ScreenSetup {
    uint16_t ImageSize[kWindowCount];
    uint16_t DisplayType;
};
static_assert(sizeof(ScreenSetup) == 18);

// Cursor shapes of a window.
enum : uint8_t {
    kShapeHidden = 0,
    kShapeUnderline = 1,
    kShapeBlock = 2,
};

// Given to OpenWindow. Origins are 1-based absolute screen positions. A window
// has a one-cell frame exactly when its outer width differs from its inner
// width; a frameless window's inner area is its outer rectangle.
struct WindowGeometry {
    uint8_t OuterLeft;
    uint8_t OuterTop;
    uint8_t OuterWidth;
    uint8_t OuterHeight;
    uint8_t InnerLeft;
    uint8_t InnerTop;
    uint8_t InnerWidth;
    uint8_t InnerHeight;
    uint8_t CursorShape;  // kShapeHidden, kShapeUnderline, kShapeBlock
    uint8_t FillAttr;     // clearing, and lines scrolled in
};
static_assert(sizeof(WindowGeometry) == 10);

// The frame of a window: its attribute and its six characters.
struct FrameStyle {
    uint8_t Attr;
    uint8_t Vertical;
    uint8_t Horizontal;
    uint8_t TopLeft;
    uint8_t TopRight;
    uint8_t BottomLeft;
    uint8_t BottomRight;
};
static_assert(sizeof(FrameStyle) == 7);

// A window as the module keeps it: the live copy of the current window, and
// one saved copy per window in its slot. Origins are 0-based screen cells;
// the output position is 0-based within the inner area.
struct WindowState {
    uint8_t OuterLeft;
    uint8_t OuterTop;
    uint8_t OuterWidth;
    uint8_t OuterHeight;
    uint8_t InnerLeft;
    uint8_t InnerTop;
    uint8_t InnerWidth;
    uint8_t InnerHeight;
    uint8_t CursorShape;
    uint8_t FillAttr;
    uint8_t OutputRow;
    uint8_t OutputColumn;
    uint8_t TextAttr;
    FrameStyle Frame;
};
static_assert(sizeof(WindowState) == kWindowStateSize);

// Where a window's parts lie in the save area (byte offsets): its saved
// WindowState, its own image (its outer rectangle as it last stood on the
// screen) and its under image (what the screen showed beneath it). An image
// is the rectangle's cells row by row.
struct WindowSlot {
    uint16_t State;
    uint16_t OwnImage;
    uint16_t UnderImage;
    uint16_t ImageSize;
};

// Output modes: where WriteText puts its text.
enum : uint8_t {
    kWindowMode = 0,  // at the window's output position, wrapping and scrolling
    kScreenMode = 1,  // at the absolute cell of PlaceScreenCursor, no wrapping
};

// ---- Video state and windows ----

// Lays the eight window slots out in the save area, in window order without
// gaps, and chooses the display type. Nothing is drawn. Refused when the image
// sizes add up to more than kMaxImageTotal. Every window has to be opened
// again afterwards, starting with window 1.
int InitScreen(const ScreenSetup* setup);
// Opens window *number (1..8) over the screen and makes it current: the
// current window (unless *number is 1) is saved into its slot, the screen
// beneath the new one is saved, its outer rectangle is blanked in the fill
// attribute and framed, and its output position is set to column 1, row 1.
// The text attribute stays what it was. The hardware cursor is not placed
// there: call PlaceCursor before writing. Refused for a number outside 1..8,
// a window other than 1 before window 1, a rectangle off the screen or an
// inner area outside the outer rectangle, a framed window under 2 x 2, or an
// outer rectangle larger than the window's image size.
int OpenWindow(const WindowGeometry* geometry, const FrameStyle* frame, const uint8_t* number);
// Makes an opened window current again. A number not above the current one
// first takes the current window off the screen; the selected window is then
// drawn from its own image. Refused for a window never opened.
int SelectWindow(uint16_t number);
// Blanks the current window's inner area in the attribute (low byte). The
// output position and the cursor stay.
void ClearWindow(uint16_t attr);
// Draws the current window's frame (nothing for a frameless window).
void DrawFrame();

// Copies the screen cells of the rectangle (1-based, inclusive) into buffer,
// row by row, (right - left + 1) * (bottom - top + 1) * 2 bytes; or puts such
// a copy back. Refused for a rectangle off the screen or turned inside out.
int SaveScreenRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint8_t* buffer);
int RestoreScreenRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                      const uint8_t* buffer);
constexpr int ScreenRectBytes(int left, int top, int right, int bottom) {
    return (right - left + 1) * (bottom - top + 1) * 2;
}

// ---- Text output and cursor ----

// The attribute of following text (low byte kept).
void SetTextAttr(uint16_t attr);
uint16_t GetTextAttr();
// Output position relative to the current window's inner area; window mode.
// Refused outside the inner area.
int PlaceCursor(uint16_t column, uint16_t row);
// Output position at an absolute screen cell; screen mode. The window's own
// output position stays. Refused off the screen.
int PlaceScreenCursor(uint16_t column, uint16_t row);
// Writes a zero-terminated string at the output position. What stands
// between "(" and ")" is written with the high-intensity bit set. A text
// attribute of 0 becomes 7. Window mode: CR goes to column 1, LF one row down
// (same column), text wraps at the inner area's right edge and the inner area
// scrolls up at its bottom; the cursor ends at the output position. Screen
// mode: cells follow each other along the screen (text past the last cell is
// dropped), CR returns to column 1 of the row, LF is a glyph; the cursor
// stays. Refused in window mode when the output position lies outside the
// inner area (after a resize, before PlaceCursor).
int WriteText(const char* text);
// Cursor shape of the current window.
void BlockCursor();
void UnderlineCursor();
void HideCursor();
// Blanks from the output position to the end of the line in the fill
// attribute: the inner area's right edge in window mode, column 79 of the
// screen in screen mode. Nothing moves.
int ClearToLineEnd();
// Scrolls the screen rectangle (1-based, inclusive) one line up (direction 6)
// or down (7); the freed line is blank in the current window's fill attribute.
// Refused off the screen or for another direction.
int ScrollRegion(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint16_t direction);

// ---- Window moving and resizing ----

// Directions: the way the window, or the moving edge, travels.
enum : uint16_t {
    kMoveUp = 1,
    kMoveDown = 2,
    kMoveLeft = 3,
    kMoveRight = 4,
};

// Moves the current window one cell, keeping its contents and the screen
// beneath it. It may not leave rows 1-24 or columns 1-79. A refused move
// (limit, bad direction) still takes the window off and puts it back; it
// returns kScreenRefused.
int MoveWindow(uint16_t direction);
// Moves one edge of the current window one cell inwards (up: the bottom edge,
// down: the top edge, left: the right edge, right: the left edge), redraws the
// frame and leaves the inner area blank. A side of 4 is not shortened.
int ShrinkWindow(uint16_t direction);
// Moves one edge of the current window one cell outwards (up: the top edge,
// down: the bottom, left: the left, right: the right), within the limits of
// MoveWindow and the window's image size; redraws the frame and leaves the
// inner area blank.
int GrowWindow(uint16_t direction);
// Moves the current window with the cursor keys until Esc: arrows one cell,
// Ctrl+Left/Right 8 columns, Home/End to the left/right limit, Ctrl+Home and
// Ctrl+End to the top/bottom limit. Other keys are ignored.
void MoveWindowByKeys();

// ---- Console keyboard ----

// One key without waiting: 0 none, 1..255 an ordinary character, 256 + scan
// code an extended key.
uint16_t ConsoleKey();
// ConsoleKey as a KeyEvent; always written, {0, 0} when no key is waiting.
void PollKey(KeyEvent* event);

// ---- Module state, read only ----

// The live WindowState of the current window (a placeholder covering rows
// 1-24 before the first OpenWindow).
const WindowState& LiveWindow();
// The current window number, 0 before the first OpenWindow.
uint8_t CurrentWindowNumber();
uint8_t OutputMode();
// True when InitScreen chose the monochrome display.
bool MonochromeScreen();
// The slot of window 1..8 as InitScreen laid it out.
const WindowSlot& WindowSlotOf(int number);
// The save area itself (kSaveAreaSize bytes).
const uint8_t* SaveArea();
