// Which program's build of the suite library is running, and where End hands
// control in the conversion program's build.
#include "suite/runtime/library_build.h"

LibraryVariant LibraryBuild = KlendoLibrary;
int16_t HandBackMode = 0;
