// One keystroke as the keyboard layers hand it on.
#pragma once

#include <cstdint>

// {0, character} for an ordinary key, {1, scan code} for an extended key
// (function keys, cursor keys, Alt and Ctrl combinations), {0, 0} for no key.
struct KeyEvent {
    uint8_t Extended;
    uint8_t Code;
};
static_assert(sizeof(KeyEvent) == 2);
