// What the host layer tells a person on standard error about the console:
// why a run cannot have the terminal, and what a headless run could not do.
// Every text stands here once; the pieces around a name are joined where
// the name is known.
#pragma once

namespace host_messages {

// Why the terminal console refuses to start.
inline constexpr char kRunHeadless[] = "(for a run without a terminal set console = headless)";
inline constexpr char kInputNotTerminal[] = "needs a terminal, and standard input is not one ";
inline constexpr char kOutputNotTerminal[] = "needs a terminal, and standard output is not one ";
inline constexpr char kNoTermType[] = "needs a terminal type, and TERM is not set";
inline constexpr char kTermType[] = "the terminal type TERM=";  // then the type and one of:
inline constexpr char kTermUnknown[] = " is unknown (no terminfo entry)";
inline constexpr char kTermNoCursor[] =
    " cannot place the cursor; a terminal with cursor addressing is needed "
    "(such as xterm or linux)";
inline constexpr char kCharacterSet[] = "the locale's character set is ";  // then its name and:
inline constexpr char kNotUtf8[] =
    ", not UTF-8, so the PC characters cannot be shown: run in a UTF-8 locale "
    "(such as LANG=C.UTF-8), or set console.utf8 = on if the terminal takes UTF-8";
inline constexpr char kNoUtf8Locale[] =
    "console.utf8 is on, but no UTF-8 locale (C.UTF-8) is installed";
inline constexpr char kCannotUseTerminal[] = "cannot use the terminal: ";  // then the reason

// A headless run.
inline constexpr char kKeyFileUnreadable[] = "headless console: cannot read the key file %s\n";
inline constexpr char kUnknownKey[] =
    "headless console: the key script has an unknown key; no keys typed\n";
inline constexpr char kNoMoreKeys[] = "headless console: no more keys, ending the program";
inline constexpr char kScreenNotSaved[] = "headless console: cannot save the screen to %s\n";

}  // namespace host_messages
