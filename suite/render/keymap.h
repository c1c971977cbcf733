// PC key codes: the scan codes of the extended keys and the names of keys.
//
// A key code is what the console keyboard hands up: 1 to 255 for an ordinary
// key (its character byte: Enter 13, Esc 27, Backspace 8, Tab 9, Ctrl+letter
// 1 to 26), 256 + scan code for an extended key (Up 256 + 72, F1 256 + 59).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

constexpr int kExtendedKey = 256;

// The keys that reach the PC as extended keys, with or without modifiers.
enum class PcKey : uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
};

enum : int {
    kModShift = 1,
    kModAlt = 2,
    kModCtrl = 4,
};

// The scan code of key with the modifiers held (Alt wins over Ctrl, Ctrl
// over Shift, as on the PC keyboard; Shift with a cursor key gives the plain
// key).
int ExtendedScan(PcKey key, int modifiers);

// The scan code of Alt with a character key (letters in either case, digits,
// - = [ ] ; ' ` \ , . /, Backspace 8 or 127, Enter 13), or -1 when the PC
// keyboard gives no Alt code for it.
int AltScan(uint8_t character);

// The key code of a key name as used in key scripts and shown by the screen
// demo: "Enter", "Esc", "Tab", "Backspace", "Space", "F1".."F12",
// "Shift+F1", "Ctrl+F1", "Alt+F1", "Up", "Down", "Left", "Right", "Home",
// "End", "PgUp", "PgDn", "Ins", "Del" (each also with "Ctrl+" or "Alt+"),
// "Shift+Tab", "Ctrl+A".."Ctrl+Z", "Alt+A".."Alt+Z", "Alt+0".."Alt+9".
// Case is ignored. -1 for an unknown name.
int KeyCodeByName(std::string_view name);

// A readable name of a key code: the name above where there is one, else the
// character itself for printable keys, else "Scan N" / "Char N".
std::string KeyName(int keyCode);

}  // namespace host
