// The steps RunReorganisation is made of, in the order it takes them; also
// used to draw the run's screens one at a time (screen pictures).
#pragma once

#include "suite/screen/keyevent.h"

// Run state reset, program name, insert indicator, store and printer line
// settings, the fatal store message box; LoadConfiguration; the screen and
// window 1 over it.
void StartUp();
// True for the main computer's terminal numbers "00" and "11".
bool OnMainComputer();
// The refusal text on the fresh screen, with its error tones.
void DrawRefusal();
// DrawTitleLine, the counters reset, the screen frame.
void DrawMainScreen();
// The confirmation box over a saved rectangle; the key read raw, then the
// rectangle restored.
KeyEvent AskConfirmation();
// "Key =" and the progress box.
void DrawProgressBox();
// The two option questions; sets DeleteOldQuotations and DeleteAddressOnly.
void AskOptions();
// The two lines saying what was chosen.
void ShowChoices();
// Starts program in place of this one; when that fails, says so and
// returns the exit status to end with.
int HandTo(const char* program);
