// The two built-in colour sets.
#pragma once

#include <cstdint>

#include "suite/runtime/config.h"

// The monochrome set for a display type below 3, else the colour set
// (kColourCount entries).
const uint16_t* ColourTable(int displayType);
