// Choosing the console a program runs on.
//
// Host settings (settings.h; SUITE_CONSOLE... in the environment):
//   console           auto (default) or terminal: the terminal; headless:
//                     the headless console. The terminal console refuses
//                     to start (one line on standard error, status 1) when
//                     standard input or output is not a terminal, TERM is
//                     unset, unknown or cannot place the cursor (dumb), or
//                     the locale is not UTF-8 and console.utf8 is off.
//   console.colours   auto (default): the PC's colours where the terminal
//                     shows them, else its own; pc; terminal (its own
//                     sixteen). See terminal_colours.h.
//   console.utf8      on: the terminal takes UTF-8 whatever the locale
//                     says (off).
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
#include <string>

#include "suite/host/terminal.h"

namespace host {

// Opens the console for this run as the console setting says, and makes
// sure it is put back at the end of the program and before another program
// is started. nullptr, with the reason in *refusal, when the run cannot
// have the terminal; nothing has been sent to the terminal then.
std::unique_ptr<Console> OpenDefaultConsole(std::string* refusal);

// Whether the console OpenDefaultConsole would open shows colours, found
// without opening it (the terminal's terminfo entry).
bool DefaultConsoleHasColour();

// True when the terminal on standard output has at least 8 colours in its
// terminfo entry; false when standard output is not a terminal.
bool TerminalHasColour();

}  // namespace host
