// The text memory, the cursor and the console in use.
#include "suite/host/terminal.h"

#include <errno.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "suite/host/clock.h"
#include "suite/host/console.h"
#include "suite/host/fatal.h"
#include "suite/host/settings.h"

namespace host {
namespace {

constexpr std::array<uint8_t, kTextMemorySize> BlankScreen() {
    std::array<uint8_t, kTextMemorySize> cells{};
    for (int i = 0; i < kTextMemorySize; i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    return cells;
}

// Filled at compile time, so the blank screen is already there for code that runs during static
// initialisation.
constinit std::array<uint8_t, kTextMemorySize> textMemory = BlankScreen();
int cursorColumn = 0;
int cursorRow = 0;
int cursorShape = kCursorUnderline;

// Not owned, and preferred over defaultConsole whenever it is set.
Console* installed = nullptr;
std::unique_ptr<Console> defaultConsole;
// Starting at -1000 makes even a clock reading of 0 count as due: 0 - (-1000) is 1000, past the 50
// ms limit.
long long lastRefreshMs = -1000;  // when the display was last brought up to date

// The match is exact and in lower case; other values, "OFF" among them, leave the sound on.
bool SoundSilenced() {
    std::string v = Setting("sound", "on");
    return v == "off" || v == "no" || v == "false" || v == "0";
}

}  // namespace

uint8_t* TextMemory() {
    return textMemory.data();
}

void ResetTextMemory() {
    // The cells are overwritten in place, so pointers handed out by TextMemory stay valid.
    textMemory = BlankScreen();
    cursorColumn = 0;
    cursorRow = 0;
    cursorShape = kCursorUnderline;
}

void SetCursorPosition(int column, int row) {
    cursorColumn = column;
    cursorRow = row;
}

void GetCursorPosition(int* column, int* row) {
    if (column) *column = cursorColumn;
    if (row) *row = cursorRow;
}

void SetCursorShape(int shape) {
    cursorShape = shape;
}

int CursorShape() {
    return cursorShape;
}

void RefreshDisplay() {
    lastRefreshMs = CoarseMonotonicMs();
    TheConsole().Present(textMemory.data(), cursorColumn, cursorRow, cursorShape);
}

void RefreshDisplayIfDue() {
    if (!(installed || defaultConsole)) return;
    // After a refresh at 1000 ms, a call at 1049 does nothing and one at 1050 draws. A skipped
    // call schedules nothing, so its changes wait for a later refresh.
    if (CoarseMonotonicMs() - lastRefreshMs >= 50) RefreshDisplay();
}

void RefreshDisplayIfOpen() {
    if (installed || defaultConsole) RefreshDisplay();
}

int PollConsoleByte() {
    RefreshDisplay();
    return TheConsole().PollByte();
}

void SoundTone(int hertz, int milliseconds) {
    // Tested before TheConsole, so that a silenced tone does not open a console.
    if (SoundSilenced()) return;
    TheConsole().Tone(hertz, milliseconds);
}

bool DisplayHasColour() {
    if (installed) return installed->HasColour();
    if (defaultConsole) return defaultConsole->HasColour();
    // The answer of the console that will be opened: a headless run asks its
    // colour setting, not whatever standard output happens to be.
    return DefaultConsoleHasColour();
}

int StartConsole() {
    // A refusal is remembered for the rest of the run, so later calls neither try again nor repeat
    // the message.
    static bool refused = false;
    if (installed || defaultConsole) return kConsoleStarted;
    if (refused) return kConsoleRefused;
    std::string refusal;
    defaultConsole = OpenDefaultConsole(&refusal);
    if (defaultConsole) return kConsoleStarted;
    refused = true;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, refusal.c_str());
    return kConsoleRefused;
}

Console& TheConsole() {
    if (installed) return *installed;
    // StartConsole has said why on standard error.
    if (!defaultConsole && StartConsole() != kConsoleStarted) EndFatally(1, nullptr);
    return *defaultConsole;
}

// An open default console is kept, and nullptr brings it back into use.
void SetConsole(Console* console) {
    installed = console;
}

Console* InstalledConsole() {
    return installed;
}

// Both may be live, as the default can have been opened before another was installed. Neither
// pointer is cleared, so the next refresh uses the same console.
void RestoreConsole() {
    if (installed) installed->Restore();
    if (defaultConsole) defaultConsole->Restore();
}

}  // namespace host
