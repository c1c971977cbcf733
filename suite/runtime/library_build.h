// Which program's build of the suite library is running.
//
// The library linked into the company codes conversion program behaves
// differently from the one the client database reorganisation links in a few
// places (idle check and the End key, the midnight date redraw, the
// free-memory column, the Right key of the field editor, a pick list marker).
// Both behaviours live in one source; the program picks its build at start,
// before LoadConfiguration, by setting LibraryBuild.
#pragma once

#include <cstdint>

enum LibraryVariant : int16_t {
    KlendoLibrary = 0,  // the default
    TarbenLibrary = 1,
};

extern LibraryVariant LibraryBuild;

// Where End hands control in the conversion program's build: 0 OVARDO.EXE,
// 1 PIVO.EXE, anything else nowhere (End then reaches the caller). Also
// chooses the free-memory column there. 0 at start; no program sets it.
extern int16_t HandBackMode;

inline bool IsTarbenLibrary() {
    return LibraryBuild == TarbenLibrary;
}
