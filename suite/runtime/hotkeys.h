// The suite-wide hot-keys and the idle program, applied by ReadKey.
#pragma once

// Applies Home, End, the registered hot-keys (RegisterHotKey) and the
// F1/Esc exchange to LastKey.
// Returns true when ReadKey must hand LastKey back at once (F1 or Esc
// exchanged). Home and End do not return when their program starts.
bool ApplyHotKeys();

// True when the running program is the main office program, in which the
// wait loop shows free memory and runs the idle check.
bool InMainOfficeProgram();

// Starts the idle program when the program has run for 300 seconds on a
// colour display; returns when nothing could be started.
void RunIdleCheck();

// Whole seconds the program has been running, from the 18.2 a second timer.
long RunSeconds();
