// The options every program of the suite answers on its command line:
// --help (the usage on standard output, status 0), --version, and a
// refusal of any option the program does not know (the usage on standard
// error, status 2), all before the program does anything else.
#pragma once

// Looks at argv[1..]. Arguments that do not begin with '-' are the
// program's own (KLENDO's Home restart passes "Y"), as are the options
// listed in known (nullptr-terminated, may be nullptr). Returns -1 when the
// program goes on, else the exit status to end with.
int StandardOptions(int argc, char** argv, const char* program, const char* usage,
                    const char* const* known);

// The --version line: "program (package) version".
void PrintVersion(const char* program);
