// Program chaining: the running program hands control to the next one by
// replacing itself.
#pragma once

// The running program's file name, e.g. "KLENDO.EXE" (up to 63 characters).
extern char CurrentProgram[64];

// Replaces the running program by file (a DOS name, looked up in the current
// directory: unchanged, then with ".COM", then ".EXE" when it has no
// extension). args ends at the first nullptr or empty text; each argument
// goes on the command tail after one space, at most 126 characters. Returns
// -1 when the start failed; a successful start does not return.
int StartProgram(const char* file, const char* const* args);

// Supplied by each program; called by the abort clean-up for the programs
// "AVARDO" and "CLIENT".
void AbortHook();

// Closes every file the program opened (never the terminal).
void CloseAllFiles();

// The abort clean-up of the Home and End hot-keys: nothing for "OVD" and
// "NOABORT"; AbortHook for "AVARDO" and "CLIENT"; then CloseAllFiles.
void AbortCleanUp();
