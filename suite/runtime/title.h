// The top row of every screen (banner and date) and the status lines that
// ReadKey redraws while it waits (clock, free memory).
#pragma once

#include "suite/runtime/dispatcher.h"

// Today's date as DD/MM/YY ("%02d/%02d/%2d"), set by StartScreen.
extern char DateText[9];
// Absolute cell of the clock; column 0 switches it off. (0, 0) at start.
extern CellPos ClockPos;

// Makes DateText from today's date.
void MakeDateText();
// Clears the current window in Normal, resets insert mode, runs the start
// hooks (the forms reset their state there) and makes DateText.
void StartScreen();
// Adds hook to those StartScreen runs last, in the order added: the state a
// library above keeps for one screen. Returns 0, or 1 when the table (4
// hooks) is full.
int AddScreenStartHook(void (*hook)());
// The banner at column 35 and DateText at column 2 of row 1.
void DrawBanner();
// The time of day at ClockPos; the cursor goes back to KeptCursor.
void DrawClock();
// The memory still free for the program, at column 65 of row 23.
void DrawFreeMemory();
