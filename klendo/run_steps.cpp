// The screens and questions of the reorganisation run, step by step.
#include "klendo/run_steps.h"

#include <cstring>

#include "klendo/klendo.h"
#include "klendo/screens.h"
#include "suite/host/process.h"
#include "suite/print/printer_select.h"
#include "suite/runtime/chaining.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/runtime/title.h"
#include "suite/screen/screen.h"
#include "suite/store/store.h"

namespace {

// Draws the run's screens on an 80 by 25 text screen and turns single key presses into the two
// option flags. StartUp has to come first, since it loads the configuration and opens the screen.
// AskOptions then sets the flags that ShowChoices reads. Both question functions save the
// rectangle under their box and put it back afterwards.
const char* const kNoArguments[] = {nullptr};

// The Record Store's fatal error: the message on a fresh screen, every file
// closed, a key, and the end of the program.
void ShowStoreFatal(const char* message) {
    StartScreen();
    SetTextAttr(RoleAttr(Error));
    PlaceCursor(11, 12);
    WriteText(message);
    // Done before waiting for the key, so the files are not held open while the message stands.
    CloseAllFiles();
    ReadKey();
    host::ExitProgram(1);
}

}  // namespace

void DrawTitleLine() {
    StartScreen();
    SetTextAttr(RoleAttr(Bright));
    PlaceCursor(1, 1);
    WriteText(DateText);
    // Centres the name: 20 characters give (80 - 20) / 2 = column 30. From 79 characters on the
    // result is 0 or less, and column 1 is used.
    const int column = (80 - static_cast<int>(std::strlen(User.CompanyName))) / 2;
    PlaceCursor(static_cast<uint16_t>(column > 0 ? column : 1), 1);
    WriteText(User.CompanyName);
}

int HandTo(const char* program) {
    StartProgram(program, kNoArguments);
    return ReportStartFailure(program);
}

void StartUp() {
    ResetRunState();
    std::strcpy(CurrentProgram, "KLENDO.EXE");
    InsertIndicatorPos = {70, 1};
    ResetRecordSet();
    SelectedSet.TerminateFields = 0;
    SelectedSet.DataBlockSize = 128;
    PrinterLinePos.column = 0;
    SetStoreFatalHandler(ShowStoreFatal);
    RegisterPrinterHotKeys();

    // Must precede the screen setup, which reads Config.DisplayType.
    LoadConfiguration();

    ScreenSetup setup{};
    setup.ImageSize[0] = 4040;
    setup.DisplayType = static_cast<uint16_t>(Config.DisplayType);
    InitScreen(&setup);
    const WindowGeometry whole{
        1, 1, 80, 25, 1, 1, 80, 25, kShapeUnderline, static_cast<uint8_t>(RoleAttr(Backdrop))};
    const FrameStyle noFrame{};
    const uint8_t first = 1;
    OpenWindow(&whole, &noFrame, &first);
}

bool OnMainComputer() {
    const char* t = TerminalNumber();
    // Looks at the first two characters only; "01" and "10" fail both tests.
    return (t[0] == '0' && t[1] == '0') || (t[0] == '1' && t[1] == '1');
}

KeyEvent AskConfirmation() {
    // The same four bounds size the buffer and go to the save and the restore; change them
    // together, or the copy no longer fits the array.
    uint8_t saved[ScreenRectBytes(19, 8, 65, 19)];
    SaveScreenRect(19, 8, 65, 19, saved);
    DrawShadow(19, 63, 8, 19);
    SetTextAttr(BoxAttr(kConfirmationAttr));
    HideCursor();
    DrawLines(kConfirmationBox);
    DrawTextList(kConfirmationText);
    ClickBeep();
    ClickBeep();
    const KeyEvent key = ReadRawKey();
    SetTextAttr(RoleAttr(Bright));
    RestoreScreenRect(19, 8, 65, 19, saved);
    return key;
}

void DrawProgressBox() {
    SetTextAttr(RoleAttr(Normal));
    PlaceCursor(11, 23);
    WriteText("Key =");
    SetTextAttr(BoxAttr(kProgressAttr));
    DrawShadow(20, 62, 4, 14);
    DrawLines(kProgressBox);
    DrawTextList(kProgressText);
}

void AskOptions() {
    // One saved rectangle serves both questions: the second box is drawn over the first, and a
    // single restore at the end removes them.
    uint8_t saved[ScreenRectBytes(10, 15, 70, 23)];
    SaveScreenRect(10, 15, 70, 23, saved);
    SetTextAttr(BoxAttr(kFirstOptionAttr));
    DrawLines(kFirstOptionBox);
    DrawTextList(kFirstOptionText);
    // A key that IsYes does not accept counts as 'N'; the question is not repeated.
    DeleteOldQuotations = IsYes(ReadRawKey()) ? 'Y' : 'N';
    SetTextAttr(BoxAttr(kSecondOptionAttr));
    DrawLines(kSecondOptionBox);
    DrawTextList(kSecondOptionText);
    DeleteAddressOnly = IsYes(ReadRawKey()) ? 'Y' : 'N';
    RestoreScreenRect(10, 15, 70, 23, saved);
}

void ShowChoices() {
    const bool quotations = DeleteOldQuotations == 'Y';
    SetTextAttr(RoleAttr(quotations ? Bright : Normal));
    PlaceCursor(11, 17);
    WriteText(quotations ? "You have selected to delete all quotations over 3 months old"
                         : "You did not select to delete all quotations over 3 months old");
    const bool addressOnly = DeleteAddressOnly == 'Y';
    SetTextAttr(RoleAttr(addressOnly ? Bright : Normal));
    PlaceCursor(11, 19);
    WriteText(addressOnly ? "You have selected to delete Address Only records"
                          : "You did not select to delete Address Only records");
}

void DrawRefusal() {
    ErrorBeep();
    ErrorBeep();
    SetTextAttr(RoleAttr(Highlight));
    DrawTextList(kRefusalText);
}

void DrawMainScreen() {
    DrawTitleLine();
    // Only the code counts start again here; the numeric counters and the option flags keep their
    // values.
    for (auto& entry : CodeCounts) std::memcpy(entry, "00000", 6);
    SetTextAttr(RoleAttr(Frame));
    DrawLines(kScreenFrame);
}
