// The console on a real terminal, drawn with ncursesw.
//
// Output goes through ncurses: each refresh compares the text memory with
// the cells last sent and draws only the changed ones, then ncurses sends
// the least it can. Input does not: the bytes are read from the terminal
// directly and decoded by KeyDecoder (keys.h), so that every terminal's
// key sequences, lone Esc and Alt keys are decoded the same tested way
// whatever its terminfo entry claims, and Ctrl+C, Ctrl+S, Ctrl+Z are plain
// keys (raw mode).
//
// Colours: the sixteen PC colours as the PC display shows them where the
// terminal can show them, else the terminal's own (terminal_colours.h).
// xterm-like terminals are asked to send Alt+key as Esc and the key (their
// metaSendsEscape mode, private mode 1036), as the key decoder reads it.
//
// The terminal is put back (Restore: modes, screen, cursor, the Alt mode as
// it was) at the end, before another program is started, and on SIGTERM,
// SIGHUP, SIGINT, SIGQUIT and the fatal signals, which are then raised
// again with their default action.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <string>

#include "suite/host/terminal.h"
#include "suite/host/terminal_colours.h"
#include "suite/render/keys.h"

struct screen;

namespace host {

struct TerminalOptions {
    int inputFd = 0;
    int outputFd = 1;
    // Terminal type; nullptr takes TERM from the environment.
    const char* term = nullptr;
    int escapeDelayMs = 100;
    // Install the restoring signal handlers (one console per process).
    bool catchSignals = true;
    // Setting console.colours, and what the environment says of the
    // terminal (COLORTERM, XTERM_VERSION; none unless given).
    ColourChoice colours = ColourChoice::Auto;
    TerminalClaims claims;
    // Milliseconds to wait for the answer to the device attributes request.
    int attributesWaitMs = 500;
};

class NcursesConsole : public Console {
  public:
    // Opens the terminal; nullptr with a reason in *error when it cannot.
    static std::unique_ptr<NcursesConsole> Open(const TerminalOptions& options, std::string* error);
    ~NcursesConsole() override;

    void Present(const uint8_t* cells, int column, int row, int shape) override;
    int PollByte() override;
    void Tone(int hertz, int milliseconds) override;
    bool HasColour() override { return depth_ != ColourDepth::None; }
    void Restore() override;
    // Asks the terminal once (Primary Device Attributes) whether it draws
    // sixel images; keys typed meanwhile are kept.
    bool DrawsSixel() override;

    // How cells are coloured, and the terminfo entry in use.
    ColourDepth Colours() const { return depth_; }
    const std::string& TerminalType() const { return term_; }

    // True while the terminal is smaller than the screen and shows the
    // message asking for a larger one.
    bool TooSmall() const { return tooSmall_; }

  private:
    NcursesConsole() = default;
    void SetUpColours(ColourDepth wanted);
    void Style(uint8_t attribute, unsigned* attrs, short* pair, bool* blank);
    void Resume();
    void CheckSize();
    void ShowTooSmall();
    void DrawCell(int column, int row, uint8_t character, uint8_t attribute);
    void ApplyCursor(int column, int row, int shape);
    void ReadInput();
    void WriteRaw(const std::string& bytes);

    TerminalOptions options_;
    screen* screen_ = nullptr;
    bool active_ = false;
    bool tooSmall_ = false;
    bool linuxConsole_ = false;
    bool smallShown_ = false;
    int shownRows_ = 0, shownColumns_ = 0;
    bool inputGone_ = false;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    ColourDepth depth_ = ColourDepth::None;
    std::string term_;
    // Per attribute byte: the curses attributes and colour pair (-1: none
    // made yet); per PC foreground and background: its pair number (0:
    // none yet).
    unsigned attrs_[256] = {};
    short pairs_[256] = {};
    short pairOf_[16][8] = {};
    short nextPair_ = 1;
    // What the terminal shows: the cells last sent and the cursor.
    uint8_t shown_[kTextMemorySize] = {};
    bool shownValid_ = false;
    int shownShape_ = -1;
    std::string cursorStyle_;  // terminfo Ss, when the terminal has it
    std::string cursorReset_;  // terminfo Se
    bool xtermLike_ = false;   // takes xterm's private modes (Alt as Esc)
    int sixel_ = -1;           // the attributes' answer: -1 not asked yet
    KeyDecoder decoder_;
    long long lastInputMs_ = 0;
    termios savedModes_{};
    bool haveSavedModes_ = false;
};

}  // namespace host
