// recordtool: support staff's and scripts' access to record file pairs.
//
// The tool works through the Record Store and its locks as a workstation
// of its own (terminal number "99"), so it may run while an office works.
// The pair's directory must hold the suite's lock file DB.LOK; the tool
// never makes one.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Exit statuses.
enum : int {
    kToolOk = 0,
    kToolFailed = 1,       // also: check found damage
    kToolUnusable = 2,     // bad command line; check: the pair cannot be read
    kToolNotAllDone = 3,   // apply: every request was tried, some were not
                           // carried out (not found, or an add blocked)
    kToolUnsafeMount = 4,  // create, apply: the pair's file system loses locks or
                           // serves stale data between workstations; nothing changed
};

// The terminal number the tool works as.
constexpr char kToolTerminal[] = "99";

struct ToolOutput {
    std::FILE* out;
    std::FILE* err;
};

// Makes BASE's directory the working directory and selects the pair
// (BaseName, extensions, DataBlockSize 128) in the store. BASE is a DOS path
// when it has a drive ("F:...") or a backslash, else a host path; a trailing
// ".DB1" or ".DB2" is dropped. Fails with a message when the directory or
// its DB.LOK is missing, or (with mustExist) either file of the pair.
bool PreparePair(const std::string& base, bool mustExist, const ToolOutput& io,
                 std::string* shownName);

// Before a command changes the pair selected by PreparePair: true when the
// file system holding it keeps the locks and the data shared between
// workstations (host::CheckSharedMount); otherwise says why and what to
// set, and false.
bool SafeToChange(const ToolOutput& io);

int CreateCommand(const std::string& base, const std::string* header, const ToolOutput& io);
int DumpCommand(const std::string& base, bool json, const ToolOutput& io);
int ApplyCommand(const std::string& base, const std::string& opsPath, const ToolOutput& io);
int CheckCommand(const std::string& base, const ToolOutput& io);

// Appends bytes of the PC character set as UTF-8; a tab as tabMark when
// that is not empty.
void AppendCp437Shown(std::string* out, std::string_view bytes, std::string_view tabMark);

// Writes what the tool says about itself ("recordtool: " + message).
void ToolMessage(const ToolOutput& io, const std::string& message);
