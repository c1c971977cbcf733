// The single-line field editor: edits the text part of a ScreenText in
// place, in the attribute current at the call.
#include <cstring>

#include "suite/forms/forms.h"
#include "suite/runtime/dispatcher.h"
#include "suite/runtime/library_build.h"
#include "suite/screen/screen.h"

int16_t FieldIndex = 0;

namespace {

constexpr uint8_t kBackspace = 8;

// One field being edited: the string, where its text starts and ends, and
// the cursor as an index into the string.
struct Field {
    char* entry;
    int column;
    int row;
    int first;
    int end;
    int pos;

    bool OnCharacter() const { return pos < end; }
    void PlaceCursor() const { PlaceCursorKept(column + pos - first, row); }
    void WriteFromCursor() const { WriteText(entry + pos); }

    // Moves the characters after pos one place left, a space into the last.
    void DeleteAtCursor() {
        std::memmove(entry + pos, entry + pos + 1, end - pos - 1);
        entry[end - 1] = ' ';
    }
    void Blank() {
        std::memset(entry + first, ' ', end - first);
        pos = first;
    }
    void Store(char c, bool insert) {
        if (insert) std::memmove(entry + pos + 1, entry + pos, end - pos - 1);
        entry[pos] = c;
    }
    bool CanStepRight() const {
        // The conversion program's build lets the cursor stand one place
        // after the last character.
        return IsTarbenLibrary() ? pos < end : pos + 1 < end;
    }
};

// Acts on an extended key; false when the key ends the edit.
bool ExtendedKey(Field& field) {
    switch (LastKey.Code) {
        case kScanF2:
            field.Blank();
            DrawScreenText(field.entry);
            return true;
        case kScanLeft:
            if (field.pos > field.first) --field.pos;
            return true;
        case kScanRight:
            if (field.CanStepRight()) ++field.pos;
            return true;
        case kScanDelete:
            if (field.OnCharacter()) {
                field.DeleteAtCursor();
                field.WriteFromCursor();
            }
            return true;
        default:
            return false;
    }
}

// Acts on an ordinary key; false when the key ends the edit.
bool CharacterKey(Field& field) {
    uint8_t c = LastKey.Code;
    if (c == kBackspace) {
        if (field.pos > field.first) --field.pos;
        if (field.OnCharacter()) {
            field.DeleteAtCursor();
            field.PlaceCursor();
            field.WriteFromCursor();
        }
        return true;
    }
    if (c < 32 || c > 127) return false;
    if (!field.OnCharacter()) {
        ClickBeep();
        return true;
    }
    field.Store(static_cast<char>(c), InsertMode == 1);
    field.WriteFromCursor();
    ++field.pos;
    return true;
}

}  // namespace

void EditField(char* const* list) {
    char* entry = list[FieldIndex];
    ScreenTextPlace place = ReadScreenText(entry);
    int first = static_cast<int>(place.text - entry);
    Field field{
        entry, place.column, place.row, first, first + static_cast<int>(std::strlen(place.text)),
        first};
    FieldErrorShown = 0;
    RefreshInsertIndicator();
    for (;;) {
        field.PlaceCursor();
        ReadKey();
        bool handled = LastKey.Extended != 0 ? ExtendedKey(field) : CharacterKey(field);
        if (!handled) return;
    }
}
