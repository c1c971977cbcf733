// The forms' test fixture: the runtime's fixture (a whole-screen window 1
// on the tests' fake console, a fake clock, a display type's colours and
// double box lines) with the form state as at program start as well. Shared
// by the tests of the form routines and the pick list.
#pragma once

#include "suite/forms/forms.h"
#include "suite/runtime/tests/runtime_fixture.h"

namespace formtest {

using runtimetest::TestClock;
using runtimetest::TestConsole;
using runtimetest::UseDisplay;

// The dispatcher and form state as at program start.
inline void ResetLibraryState() {
    runtimetest::ResetRuntimeState();
    FieldIndex = FormStepMode = FormResume = HotLetterMode = 0;
    FieldError = FieldErrorShown = ErrorMessageIndex = 0;
    ChoiceIndex = ChoiceBoxIndex = ChoiceBoxExtendedExit = 0;
}

class ScreenTest : public runtimetest::ScreenTest {
  protected:
    void ResetState() override { ResetLibraryState(); }
};

}  // namespace formtest
