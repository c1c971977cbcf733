// The field error box: a message at the top of the screen while a field's
// value is refused.
#include <cstring>

#include "suite/forms/forms.h"
#include "suite/forms/frame_table.h"
#include "suite/runtime/config.h"
#include "suite/screen/screen.h"

int16_t ErrorMessageIndex = 0;
int16_t FieldError = 0;
int16_t FieldErrorShown = 0;

namespace {

constexpr int kTop = 2;
constexpr int kBottom = 5;  // the shadow's row
constexpr int kTextRow = 3;
constexpr int kLowerFrameRow = 4;
// Longest message whose box and shadow still fit on the 80 columns; longer
// ones are cut.
constexpr size_t kMaxMessage = 71;

// The cells under the box and its shadow.
struct SavedCells {
    int left = 0;
    int right = 0;  // the shadow's last column
    uint8_t cells[ScreenRectBytes(1, kTop, 80, kBottom)];
} saved;

void PutSavedCellsBack() {
    RestoreScreenRect(static_cast<uint16_t>(saved.left), kTop, static_cast<uint16_t>(saved.right),
                      kBottom, saved.cells);
}

uint8_t BoxAttr() {
    uint16_t error = Config.ColourSet[Error];
    if (Config.DisplayType <= 2) return static_cast<uint8_t>(error);
    return static_cast<uint8_t>(((error & 0x07) << 4) | (Config.ColourSet[Normal] & 0x0F));
}

}  // namespace

void ShowFieldError(const char* const* messages) {
    // A box already shown goes first, so that its cells are never taken for
    // the screen under the new one.
    if (FieldError == 1) PutSavedCellsBack();
    uint16_t attr = GetTextAttr();
    ErrorBeep();

    const char* message = messages[ErrorMessageIndex];
    size_t length = std::strlen(message);
    if (length > kMaxMessage) length = kMaxMessage;
    int width = static_cast<int>(length) + 6;
    int left = (80 - width) / 2;
    int right = left + width;

    saved.left = left;
    saved.right = right + 2;
    SaveScreenRect(static_cast<uint16_t>(saved.left), kTop, static_cast<uint16_t>(saved.right),
                   kBottom, saved.cells);
    DrawShadow(left, right + 2, kTop, kBottom);

    uint8_t box = BoxAttr();
    SetTextAttr(box);
    char line[kMaxMessage + 6];
    std::memcpy(line, "  ", 2);
    std::memcpy(line + 2, message, length);
    std::memcpy(line + 2 + length, "   ", 4);
    PlaceScreenCursor(static_cast<uint16_t>(left + 1), kTextRow);
    WriteText(line);
    DrawScreenLines(BoxFrame(left, kTop, right, kLowerFrameRow).entries);

    FieldError = 1;
    FieldErrorShown = 1;
    SetTextAttr(static_cast<uint8_t>(box + 128));
    PlaceScreenCursor(36, kLowerFrameRow);
    WriteText(" Error ");
    SetTextAttr(attr);
}

void ClearFieldError() {
    if (FieldError != 1) return;
    ClickBeep();
    FieldError = 0;
    PutSavedCellsBack();
}
