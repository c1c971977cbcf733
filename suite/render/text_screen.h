// The PC text screen as the suite draws it: 80 x 25 two-byte cells
// (character byte of code page 437, then attribute byte), row after row, and
// the cursor shapes. Shared by the console (suite/host/terminal.h) and the
// pictures and dumps of the screen, which need no console.
#pragma once

namespace host {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kTextMemorySize = kScreenColumns * kScreenRows * 2;

enum : int {
    kCursorHidden = 0,
    kCursorUnderline = 1,
    kCursorBlock = 2,
};

}  // namespace host
