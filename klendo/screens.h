// The screens of the reorganisation run: its text lists, box line tables,
// box attributes, the raw key read and the failure box.
#pragma once

#include <cstdint>

#include "suite/forms/forms.h"
#include "suite/screen/keyevent.h"

extern const char* const kRefusalText[];
extern const char* const kConfirmationText[];
extern const char* const kProgressText[];
extern const char* const kFirstOptionText[];
extern const char* const kSecondOptionText[];

extern const LineEntry kScreenFrame[];
extern const LineEntry kProgressBox[];
extern const LineEntry kConfirmationBox[];
extern const LineEntry kFirstOptionBox[];
extern const LineEntry kSecondOptionBox[];

// Colour-display attributes of the boxes.
constexpr uint16_t kConfirmationAttr = 0x4F;
constexpr uint16_t kProgressAttr = 0x3F;
constexpr uint16_t kFirstOptionAttr = 0x7F;
constexpr uint16_t kSecondOptionAttr = 0x6F;
constexpr uint16_t kPrintoutAttr = 0x2F;
constexpr uint16_t kCounterAttr = 0x3E;

// True for DisplayType 3 or 4.
bool IsColourDisplay();
// colourAttr on a colour display, else the Highlight attribute.
uint16_t BoxAttr(uint16_t colourAttr);
// The attribute of a colour role.
uint16_t RoleAttr(int role);

// One key straight from the console: no echo, no hot-keys.
KeyEvent ReadRawKey();
inline bool IsYes(const KeyEvent& key) {
    return key.Extended == 0 && (key.Code == 'Y' || key.Code == 'y');
}

// A failure: the lines (each up to 56 characters, ended by nullptr) in a
// box in the middle of the screen, an error tone, and a wait for any key.
// Up to 11 lines the box starts at row 9; more move it up, to row 3 for
// 17; of more than 17 the first 15 and the last two are shown.
void ShowFailure(const char* const* lines);

// The program named could not be started: a failure box saying so. Returns
// the exit status the program then ends with.
int ReportStartFailure(const char* program);
