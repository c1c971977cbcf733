// The screen preview: opening, page turns, the pause and quit prompts.
#include "suite/print/print_preview.h"

#include <cstdio>

#include "suite/forms/forms.h"
#include "suite/print/graphics_page.h"
#include "suite/print/print_job.h"
#include "suite/print/print_messages.h"
#include "suite/render/keycodes.h"
#include "suite/runtime/chaining.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/screen/screen.h"

namespace {

using host::kEsc;
using namespace print_messages;

// Starts QuitProgram with QuitArgument in place of this program; returns
// only when that is not possible.
void StartQuitProgram() {
    // An empty name, or a StartProgram that fails, brings control back to the caller, so callers
    // must be able to carry on with the preview.
    if (PrintJob.QuitProgram[0] == 0) return;
    const char* args[] = {PrintJob.QuitArgument, nullptr};
    StartProgram(PrintJob.QuitProgram, args);
}

// The bottom-row prompt of AskQuit and AskContinue.
void Prompt(const char* text) {
    PlaceScreenCursor(1, 25);
    SetTextAttr(Config.ColourSet[Normal]);
    ClickBeep();
    WriteText(text);
    HideCursor();
}

// Overwrites the prompt with blanks. width must be the prompt's length, 8 for "Quit Y/N" and 25
// for the continue prompt, and at most 31 because blanks also holds the closing zero.
void ClearPrompt(int width) {
    PlaceScreenCursor(1, 25);
    ClickBeep();
    char blanks[32];
    for (int i = 0; i < width; ++i) blanks[i] = ' ';
    blanks[width] = 0;
    WriteText(blanks);
}

void NewPage() {
    StartPreviewPage();
    PrintJob.ScreenColumn = 1;
    PrintJob.ScreenRow = 1;
}

}  // namespace

// Leaves ScreenColumn and ScreenRow alone; NewPage sets them back to 1 for the text that follows.
void StartPreviewPage() {
    ClearPreviewPage();
    GraphicsPage.DrawAttribute = Config.ColourSet[Frame];
    GraphicsPage.PointX1 = 40;
    GraphicsPage.PointY1 = 24;
    std::snprintf(GraphicsPage.CellText, sizeof GraphicsPage.CellText, "%s", kPagePrompt);
    DrawCellText();
    GraphicsPage.DrawAttribute = Config.ColourSet[Bright];
    GraphicsPage.PointX1 = 1;
    GraphicsPage.PointY1 = 322;
    GraphicsPage.PointX2 = 720;
    GraphicsPage.PointY2 = 322;
    DrawRule();
}

void OpenPreview() {
    SetupPreviewGraphics();
    EnterPreviewGraphics();
    // The font is selected after each entry into graphics mode, here and in PreviewPageFull.
    SelectPreviewFont();
    NewPage();
}

void ClosePreview() {
    ShowPreviewPage();
    ReadKey();
    LeavePreviewGraphics();
}

// The key found here only opens a prompt, which then waits for a key of its own: Esc followed by Y
// quits, while Esc alone does not.
void PollPreviewKeys() {
    KeyEvent key;
    PollKey(&key);
    if (key.Extended == 0 && key.Code == 0) return;
    if (key.Extended == 0 && key.Code == kEsc)
        AskQuit();
    else
        AskContinue();
}

void PreviewPageFull() {
    ShowPreviewPage();
    ReadKey();
    if (IsCharKey(LastKey, kEsc)) {
        // Graphics mode is left first because a successful start does not return here.
        LeavePreviewGraphics();
        StartQuitProgram();
        // No program to go to: back to the preview.
        EnterPreviewGraphics();
        SelectPreviewFont();
    }
    NewPage();
}

void AskQuit() {
    ShowPreviewPage();
    Prompt(kQuitPrompt);
    ReadKey();
    if (IsCharKey(LastKey, 'Y')) StartQuitProgram();
    // Reached after a refusal and also when the quit program could not be started.
    ClearPrompt(8);
}

void AskContinue() {
    ShowPreviewPage();
    Prompt(kContinuePrompt);
    ReadKey();
    ClearPrompt(25);
}
