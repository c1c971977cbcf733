#include "suite/runtime/library_build.h"

LibraryVariant LibraryBuild = KlendoLibrary;
int16_t HandBackMode = 0;
