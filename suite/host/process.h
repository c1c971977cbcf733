// Processes: replacing the running program, running a command, ending,
// and finding the program a command word names.
#pragma once

#include <string>

#include "suite/host/last_error.h"

namespace host {

// Called just before the running program is replaced or ends, so that the
// terminal is handed over in a sane state. Set by the terminal layer.
using HandOverHook = void (*)();
void SetHandOverHook(HandOverHook hook);
void RunHandOverHook();

// Replaces the running program by the host file hostPath with the argument
// vector argv (argv[0] is the program name; ends with nullptr). Open files
// pass to the new program. Returns -1 only when the start failed (errno in
// LastError); on success it does not return.
[[nodiscard]] int ReplaceProgram(const char* hostPath, char* const argv[]);

// Runs hostPath with argv and waits for it; no shell is involved. Standard
// output and error go to the null device when quiet. Returns the exit
// status, or -1 when it could not be started (errno in LastError).
[[nodiscard]] int RunAndWait(const char* hostPath, char* const argv[], bool quiet);

// Ends the program with a status, after the hand-over hook.
[[noreturn]] void ExitProgram(int status);

// The host path of the program a command word names (the search path is
// used when it has no slash), or empty when no executable file is found.
std::string FindExecutable(const std::string& word);

}  // namespace host
