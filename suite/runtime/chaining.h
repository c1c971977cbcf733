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

constexpr int kCommandTailMax = 126;

// The program file StartProgram starts for file, as the DOS name that was
// found (e.g. "OVARDO.EXE" for "OVARDO"), written to found (foundSize bytes
// with the terminator). Returns false when no such file exists.
bool FindProgramFile(const char* file, char* found, int foundSize);

// The command tail of args as the started program receives it, without the
// closing CR: each argument after one space, ending at the first nullptr or
// empty argument; an argument that would take the tail past
// kCommandTailMax characters is left out with all after it. tail holds at
// least kCommandTailMax + 1 bytes. Returns how many arguments are in it.
int BuildCommandTail(const char* const* args, char* tail);

// Supplied by each program; called by the abort clean-up for the programs
// "AVARDO" and "CLIENT".
void AbortHook();

// Closes every file the program opened (never the terminal).
void CloseAllFiles();

// The abort clean-up of the Home and End hot-keys: nothing for "OVD" and
// "NOABORT"; AbortHook for "AVARDO" and "CLIENT"; then CloseAllFiles.
void AbortCleanUp();
