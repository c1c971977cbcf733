// The one way the host layer ends a program it cannot go on with (a run
// refused the terminal, a scripted headless run out of keys): the terminal
// is put back first, then the handler the program set decides how it ends.
#pragma once

namespace host {

// Ends the program with status after showing message (nullptr when it has
// been shown already). It should not return; if it does, the default ends
// the program.
using FatalHandler = void (*)(int status, const char* message);

// The program's handler; nullptr puts back the default, which writes the
// message as one line on standard error and ends with status.
void SetFatalHandler(FatalHandler handler);

// Puts the terminal back (the hand-over hook), then runs the handler.
[[noreturn]] void EndFatally(int status, const char* message);

}  // namespace host
