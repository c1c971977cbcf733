// The screen demo: windows, frames, the "(" ")" highlight and the PC code of
// every key pressed, on the real terminal (or the headless console of a
// scripted run). F10, or Esc twice in a row, ends it.
#include <cstdio>
#include <cstring>
#include <string>

#include "suite/host/clock.h"
#include "suite/host/process.h"
#include "suite/host/terminal.h"
#include "suite/render/keycodes.h"
#include "suite/render/keymap.h"
#include "suite/runtime/program_options.h"
#include "suite/screen/screen.h"

namespace {

constexpr uint8_t kBackdrop = 0x17;  // light grey on blue
constexpr uint8_t kTitle = 0x1F;     // bright white on blue
constexpr uint8_t kEcho = 0x1E;      // yellow on blue
constexpr uint8_t kSamples = 0x70;   // black on light grey
constexpr uint8_t kStatus = 0x30;    // black on cyan

constexpr uint8_t kBase = 1, kSamplesWindow = 2, kEchoWindow = 3;

constexpr FrameStyle kNoFrame = {kBackdrop, ' ', ' ', ' ', ' ', ' ', ' '};
constexpr FrameStyle kDoubleFrame = {kTitle, 186, 205, 201, 187, 200, 188};
constexpr FrameStyle kSingleFrame = {kSamples, 179, 196, 218, 191, 192, 217};

void Status(const std::string& text) {
    char line[81];
    std::snprintf(line, sizeof line, " %-78s ", text.c_str());
    uint16_t attr = GetTextAttr();
    SetTextAttr(kStatus);
    PlaceScreenCursor(1, 25);
    WriteText(line);
    SetTextAttr(attr);
    // Back to the window's own output position, in window mode.
    const WindowState& w = LiveWindow();
    PlaceCursor(w.OutputColumn + 1, w.OutputRow + 1);
}

void DrawScreen() {
    ScreenSetup setup = {};
    setup.ImageSize[0] = 80 * 25 * 2;
    setup.ImageSize[1] = 24 * 11 * 2;
    setup.ImageSize[2] = 50 * 17 * 2;
    setup.DisplayType = host::DisplayHasColour() ? 3 : 1;
    InitScreen(&setup);

    const WindowGeometry whole = {1, 1, 80, 25, 1, 1, 80, 25, kShapeUnderline, kBackdrop};
    OpenWindow(&whole, &kNoFrame, &kBase);
    SetTextAttr(kTitle);
    PlaceCursor(3, 2);
    WriteText("Screen demo: windows, frames and the PC code of every key");
    SetTextAttr(kBackdrop);
    PlaceCursor(3, 3);
    WriteText("Press any key. (F10) or (Esc) twice ends; (Ctrl+C) is an ordinary key.");
    PlaceCursor(5, 4);
    WriteText("Key             Code   Bytes");

    const WindowGeometry samples = {55, 5, 24, 11, 56, 6, 22, 9, kShapeHidden, kSamples};
    OpenWindow(&samples, &kSingleFrame, &kSamplesWindow);
    SetTextAttr(kSamples);
    const char* lines[] = {
        "Pound: \x9c Arrows: \x18\x19\x12\x1a\x1b",
        "Shades: \xb0\xb1\xb2\xdb \xdc\xdf",
        "Glyphs: \x01\x02\x03\x04\x05\x06\x0e\x0f\x7f",
        "Lines: \xc9\xcd\xcb\xbb \xda\xc4\xc2\xbf",
        "       \xc8\xcd\xca\xbc \xc0\xc4\xc1\xd9",
        "Greek: \xe0\xe1\xe2\xe3\xe4\xe5\xe6\xea",
        "Accents: \x82\x85\x87\x8a\x94\x81",
    };
    for (int i = 0; i < 7; ++i) {
        PlaceCursor(1, static_cast<uint16_t>(i + 1));
        WriteText(lines[i]);
    }
    PlaceCursor(1, 9);
    WriteText("Plain (bright) plain");

    const WindowGeometry echo = {3, 5, 50, 17, 4, 6, 48, 15, kShapeUnderline, kBackdrop};
    OpenWindow(&echo, &kDoubleFrame, &kEchoWindow);
    SetTextAttr(kEcho);
    PlaceCursor(1, 1);
    Status("Waiting for a key");
}

// One line of the key echo: the key's name, its code and the bytes the
// console delivered.
std::string EchoLine(uint16_t code) {
    std::string name;
    if (code >= 32 && code < 256 && code != 127)
        name = std::string("'") + static_cast<char>(code) + "'";
    else
        name = host::KeyName(code);
    char line[64];
    if (code >= host::kExtendedKey)
        std::snprintf(line, sizeof line, "%-15s %4u   0 %u", name.c_str(), code, code - 256u);
    else
        std::snprintf(line, sizeof line, "%-15s %4u   %u", name.c_str(), code, code);
    return line;
}

}  // namespace

namespace {

constexpr char kUsage[] =
    "usage: screendemo\n"
    "The screen and keyboard demo in this terminal: frames, the display's\n"
    "colours and the PC code of every key pressed (F10, or Esc twice, ends it).\n"
    "--help, --version: this text, the version.\n";

}  // namespace

int main(int argc, char** argv) {
    const int status = StandardOptions(argc, argv, "screendemo", kUsage, nullptr);
    if (status >= 0) return status;
    if (argc > 1) {
        std::fprintf(stderr, "screendemo: takes no arguments\n%s", kUsage);
        return 2;
    }
    DrawScreen();
    bool escBefore = false;
    for (;;) {
        uint16_t code = ConsoleKey();
        if (code == 0) {
            host::Pause(10);
            continue;
        }
        std::string line = EchoLine(code);
        // One line a key; the window scrolls up at its foot.
        WriteText(line.c_str());
        WriteText("\r\n");
        Status("Last key: " + line);
        bool esc = code == host::kEsc;
        if (code == host::kExtendedKey + 68 || (esc && escBefore)) break;
        escBefore = esc;
    }
    host::RefreshDisplay();
    host::RestoreConsole();
    std::printf("screendemo: ended\n");
    std::fflush(stdout);
    host::ExitProgram(0);
}
