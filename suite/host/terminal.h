// The console: text memory, cursor, keyboard and speaker.
//
// The suite draws into an 80 x 25 text memory of two-byte cells (character
// byte of code page 437, then attribute byte), row after row, exactly as the
// PC's video memory is laid out. The console shows that memory: the real
// console on a terminal (ncursesw), the headless console in tests and scripted
// runs. The display is brought up to date whenever a key is polled or the
// program pauses, and only changed cells are sent.
#pragma once

#include <cstdint>

#include "suite/render/text_screen.h"

namespace host {

class Console {
  public:
    virtual ~Console() = default;
    // Shows the text memory and the cursor (0-based column and row).
    virtual void Present(const uint8_t* cells, int column, int row, int shape) = 0;
    // One byte of keyboard input without waiting: -1 when none is waiting,
    // else 0..255. An extended key arrives as 0 followed by its scan code,
    // and both bytes are always ready together.
    virtual int PollByte() = 0;
    // A tone of the given frequency and length (0 Hz: silence).
    virtual void Tone(int hertz, int milliseconds) = 0;
    // True when the console can show colours (display detection).
    virtual bool HasColour() = 0;
    // Puts the terminal back as it was before the program started.
    virtual void Restore() = 0;
    // True when the console draws sixel images (the print preview).
    virtual bool DrawsSixel() { return false; }
};

// The text memory (kTextMemorySize bytes).
uint8_t* TextMemory();
// Cursor position (0-based) and shape, shown at the next refresh.
void SetCursorPosition(int column, int row);
void GetCursorPosition(int* column, int* row);
void SetCursorShape(int shape);
int CursorShape();

// Sends the text memory and cursor to the console now.
void RefreshDisplay();
// RefreshDisplay, but only when a console is already in use: for waits
// (host::Pause) that must show what was drawn without ever opening the
// terminal for a program that does not use the screen.
void RefreshDisplayIfOpen();
// Refreshes an open console when the last refresh is older than a fraction
// of a second; cheap enough to call after every write.
void RefreshDisplayIfDue();
// One keyboard byte as Console::PollByte, refreshing the display first.
int PollConsoleByte();
// Sounds a tone on the console's speaker, unless silenced by settings.
void SoundTone(int hertz, int milliseconds);

// True when the terminal the program runs on can show colours (display
// detection at start-up; does not open the console).
bool DisplayHasColour();

// Opens the console for this run now, unless one is open or installed:
// kConsoleStarted, or kConsoleRefused when the run cannot have the terminal
// (no terminal, a terminal type without cursor addressing, a locale that
// cannot show the PC characters), after one line on standard error saying
// why. A program's start-up may call it first, so that a refusal comes
// before anything else is done.
enum : int {
    kConsoleStarted = 0,
    kConsoleRefused = 1,
};
[[nodiscard]] int StartConsole();
// The console in use. Until one is installed, the first use opens the
// console (StartConsole: the terminal, or the headless one when the
// settings ask for it); a refusal then ends the program with status 1
// through EndFatally (fatal.h).
Console& TheConsole();
// Installs console (not owned); nullptr goes back to the default.
void SetConsole(Console* console);
// The console installed with SetConsole, or nullptr.
Console* InstalledConsole();

// Blanks the whole text memory (spaces in attribute 7) and puts the cursor
// at the top-left corner as an underline, as at program start.
void ResetTextMemory();

// Puts the console back as it was: the terminal's own modes, screen and
// cursor. Run by the hand-over hook before another program starts and at
// the end of the program; the next refresh takes the terminal again.
void RestoreConsole();

}  // namespace host
