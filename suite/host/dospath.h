// DOS names and paths on the host.
//
// Backslash and slash are separators. "X:" maps to the host directory given
// by the setting "drive.X" (see settings.h); a path without a drive is
// relative to the current directory. A path that starts with a separator
// but has no drive is taken from the root of the current drive: the setting
// "drive.current" (a drive letter, or a host directory) or, without it, the
// working directory. An existing file or directory whose
// name differs from the DOS spelling only in case is used when the exact
// name does not exist; new names are created exactly as spelt.
#pragma once

#include <string>

namespace host {

// The host path for dosPath. Each existing component is matched case
// insensitively when the exact name is missing; the last component keeps
// the DOS spelling when nothing matches. Of several case variants the first
// in byte order is used. Returns false when the drive has no mapping.
[[nodiscard]] bool ResolveDosPath(const char* dosPath, std::string* hostPath);

// ResolveDosPath that also tells when a lookup on the way failed (an entry
// that could not be looked up, a directory that could not be read): then it
// returns false with the system's errno in *error, and hostPath holds the
// path as far as it could be told. A drive without a mapping gives false
// with *error 0.
[[nodiscard]] bool ResolveDosPathChecked(const char* dosPath, std::string* hostPath, int* error);

}  // namespace host
