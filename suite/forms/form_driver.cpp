// The form driver: walks the cursor through a list of fields.
#include "suite/forms/forms.h"
#include "suite/runtime/dispatcher.h"
#include "suite/runtime/title.h"

int16_t FormStepMode = 0;
int16_t FormResume = 0;

namespace {

// Every screen starts without a form to resume. The hook is added while
// the statics are made, so wherever the form driver is linked in,
// StartScreen resets it.
[[maybe_unused]] const int kResumeResetAdded = AddScreenStartHook([] { FormResume = 0; });

bool IsNextKey() {
    return IsCharKey(LastKey, 13) || IsExtendedKey(LastKey, kScanDown);
}

}  // namespace

void RunForm(char* const* list) {
    if (FormStepMode == 0) FormResume = 0;
    while (FieldIndex >= 0) {
        ScreenTextPlace place = ReadScreenText(list[FieldIndex]);
        if (place.column == 0) return;
        if (FormResume == 0) {
            PlaceCursorKept(place.column, place.row);
            EditField(list);
            if (FormStepMode == 1) {
                FormResume = 1;
                return;
            }
        }
        FormResume = 0;
        if (IsNextKey()) {
            ++FieldIndex;
        } else if (IsExtendedKey(LastKey, kScanUp)) {
            if (FieldIndex == 0) return;
            --FieldIndex;
        } else if (IsCharKey(LastKey, 27) || IsExtendedKey(LastKey, kScanF1) ||
                   IsExtendedKey(LastKey, kScanCtrlF1)) {
            return;
        }
    }
}

void FormNavigate() {
    FormResume = 0;
    if (FieldError == 1) return;
    if (IsNextKey()) {
        ++FieldIndex;
    } else if (IsExtendedKey(LastKey, kScanUp)) {
        if (FieldIndex != 0) --FieldIndex;
    }
}
