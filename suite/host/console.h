// Choosing the console a program runs on.
//
// Host settings (settings.h; SUITE_CONSOLE... in the environment):
//   console           auto (default): the terminal when standard input and
//                     output are terminals, else the headless console;
//                     terminal; headless.
//   console.escdelay  milliseconds after a lone Esc byte before it counts as
//                     the Esc key rather than the start of a key sequence
//                     (default 100).
//   console.keys      headless: a key script (headless_console.h) to type.
//   console.keyfile   headless: a file holding a key script.
//   console.dump      headless: where the screen is saved when the program
//                     ends or starts another (".png": a picture; else text).
//   console.idle      headless: milliseconds of polls without keys after
//                     which the program is ended (default 5000; 0 never).
//   console.colour    headless: whether it counts as a colour display (on).
//   console.font      PSF font for screen pictures (default: the 8 x 16 VGA
//                     fonts of /usr/share/consolefonts).
#pragma once

#include <memory>

#include "suite/host/terminal.h"

namespace host {

// Opens the console for this run as the console setting says, and makes
// sure it is put back at the end of the program and before another program
// is started. A terminal that cannot be opened ends the program with a
// message.
std::unique_ptr<Console> OpenDefaultConsole();

// Whether the console OpenDefaultConsole would open shows colours, found
// without opening it (the terminal's terminfo entry).
bool DefaultConsoleHasColour();

// True when the terminal on standard output has at least 8 colours in its
// terminfo entry; false when standard output is not a terminal.
bool TerminalHasColour();

}  // namespace host
