// Key names and PC scan codes.
#include "suite/render/keymap.h"

#include <gtest/gtest.h>

namespace {

// Checks the mapping from key names to integer codes and back. Keys with a character use its code,
// and the others use kExtendedKey plus a scan code, with the short X keeping the tables readable.
// The first test goes from name to code, and the second goes through the code back to the name.
constexpr int X = host::kExtendedKey;

// A modifier selects another scan code instead of adding a flag: F1 is 59, but 84 with Shift, 94
// with Ctrl and 104 with Alt. Names with no code of their own, such as Shift+Up, give -1.
TEST(KeyMap, NamesGiveThePcKeyCodes) {
    struct {
        const char* name;
        int code;
    } const cases[] = {
        {"Enter", 13},
        {"esc", 27},
        {"Tab", 9},
        {"Backspace", 8},
        {"Space", 32},
        {"F1", X + 59},
        {"F10", X + 68},
        {"F12", X + 134},
        {"Shift+F1", X + 84},
        {"Shift+F10", X + 93},
        {"Ctrl+F1", X + 94},
        {"Ctrl+F10", X + 103},
        {"Alt+F1", X + 104},
        {"Alt+F10", X + 113},
        {"Up", X + 72},
        {"Down", X + 80},
        {"Left", X + 75},
        {"Right", X + 77},
        {"Home", X + 71},
        {"End", X + 79},
        {"PgUp", X + 73},
        {"PgDn", X + 81},
        {"Ins", X + 82},
        {"Del", X + 83},
        {"Ctrl+Left", X + 115},
        {"Ctrl+Right", X + 116},
        {"Ctrl+Home", X + 119},
        {"Ctrl+End", X + 117},
        {"Ctrl+PgUp", X + 132},
        {"Ctrl+PgDn", X + 118},
        {"Shift+Tab", X + 15},
        {"Ctrl+A", 1},
        {"ctrl+z", 26},
        {"Alt+Q", X + 16},
        {"Alt+m", X + 50},
        {"Alt+1", X + 120},
        {"Alt+0", X + 129},
        {"Shift+Up", -1},
        {"Ctrl+1", -1},
        {"F13", -1},
        {"", -1},
        {"Alt+", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(host::KeyCodeByName(c.name), c.code) << c.name;
}

TEST(KeyMap, EveryNamedKeyNamesBackToItself) {
    const char* const names[] = {"Enter",     "Esc",       "F5",     "Shift+F7", "Ctrl+F3",
                                 "Alt+F9",    "F11",       "Alt+Up", "Ctrl+Del", "Alt+PgDn",
                                 "Ctrl+PgUp", "Shift+Tab", "Ctrl+K", "Alt+Z",    "Alt+7"};
    // These names must be spelled exactly as KeyName writes them; the lookup alone would also take
    // "esc".
    for (const char* n : names) EXPECT_EQ(host::KeyName(host::KeyCodeByName(n)), n);
    EXPECT_EQ(host::KeyName('a'), "a");
    EXPECT_EQ(host::KeyName(156), "\xc2\xa3");
    EXPECT_EQ(host::KeyName(X + 200), "Scan 200");
}

}  // namespace
