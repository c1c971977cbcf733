// The line table of a plain rectangular frame.
#pragma once

#include <cstdint>

#include "suite/forms/forms.h"

// Horizontal lines on the top and bottom rows from left to right - 1, then
// the left and right edges with their corners, and the end entry.
struct FrameTable {
    LineEntry entries[5];
};

inline FrameTable BoxFrame(int left, int top, int right, int bottom) {
    const auto l = static_cast<int16_t>(left), t = static_cast<int16_t>(top),
               r = static_cast<int16_t>(right), b = static_cast<int16_t>(bottom);
    return {{{kLineHorizontal, l, r, t},
             {kLineHorizontal, l, r, b},
             {kLineLeftEdge, l, t, b},
             {kLineRightEdge, r, t, b},
             {0, 0, 0, 0}}};
}
