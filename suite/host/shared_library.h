// Shared libraries loaded while the program runs: a library only some of
// the work needs (the PDF drawing library) is opened when that work is
// first done, so the program starts without it.
#pragma once

#include <string>

namespace host {

// An opened shared library. It stays loaded until the program ends.
struct SharedLibrary;

// Opens the library with this file name ("libcairo.so.2"; a name without a
// slash is looked for where the dynamic linker looks), with all its symbols
// bound now and kept to itself. nullptr, with the loader's reason, when it
// cannot be loaded.
[[nodiscard]] SharedLibrary* OpenSharedLibrary(const char* fileName, std::string* reason);

// The address of the library's symbol name. nullptr, with the loader's
// reason, when it has none.
[[nodiscard]] void* FindSymbol(SharedLibrary* library, const char* name, std::string* reason);

}  // namespace host
