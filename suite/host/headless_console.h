// The headless console: a console without a terminal, for tests and for
// scripted runs of the programs.
//
// Keys come from a queue that the test (or a key script) fills; the screen
// is the text memory itself, readable cell by cell or row by row, and can be
// saved as a text dump (UTF-8 with the attributes) or as a PNG picture.
// Tones are recorded instead of sounded.
//
// In a test:
//
//     host::ScopedHeadlessConsole console;   // installed, screen blank
//     console.PushKeys("Y{Enter}{F10}");      // keys the program will read
//     RunTheScreen();                          // draws, reads keys
//     EXPECT_EQ(console.Text(3).substr(10, 5), "Hello");
//     EXPECT_EQ(console.Attr(10, 3), 0x1F);
//     console.SavePng(".../screen.png");       // to look at it
//
// Columns and rows here are 0-based, as in the text memory (column 0..79,
// row 0..24).
//
// Key scripts (PushKeys, and the console.keys setting of a scripted run):
// text typed as it stands (UTF-8; "£" arrives as 156, "\r" as Enter), key
// names in braces ("{Enter}", "{Esc}", "{F1}", "{Shift+F10}", "{Up}",
// "{Ctrl+C}", "{Alt+X}", ...; see KeyCodeByName in keymap.h), "{#156}" for
// one raw byte by its decimal value, "{{" for a "{" itself.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "suite/host/terminal.h"

namespace host {

class HeadlessConsole : public Console {
  public:
    struct ToneRecord {
        int hertz;
        int milliseconds;
        bool operator==(const ToneRecord&) const = default;
    };

    // Keys. PushKey takes a key code (1..255, or 256 + scan code);
    // PushKeys a key script as above: it returns 0, or -1 and pushes nothing
    // when the script names an unknown key or holds a character that the PC
    // character set does not have.
    void PushBytes(std::string_view bytes);
    void PushKey(int keyCode);
    [[nodiscard]] int PushKeys(std::string_view script);
    // Bytes still waiting to be read.
    int PendingBytes() const { return static_cast<int>(keys_.size()); }

    // The screen: the text memory as the program has written it.
    uint8_t Char(int column, int row) const;
    uint8_t Attr(int column, int row) const;
    // Row of the screen as UTF-8 text (80 characters, 0 and 255 as spaces
    // and no-break spaces as the terminal shows them).
    std::string Text(int row) const;
    // The 25 rows, each followed by a newline.
    std::string Screen() const;
    // True when the screen shows text somewhere in a row (a quick check).
    bool Shows(std::string_view utf8) const;
    int CursorColumn() const;
    int CursorRow() const;
    int CursorShapeNow() const;

    // The dump and the picture of the screen now; 0 or -1 (file error, no
    // font for the picture).
    [[nodiscard]] int SaveText(const char* path) const;
    [[nodiscard]] int SavePng(const char* path) const;

    // What the console was given.
    std::vector<ToneRecord> tones;
    int presents = 0;    // number of refreshes
    int restores = 0;    // number of Restore calls
    bool colour = true;  // answer of HasColour
    // The cells and cursor as last presented (a refresh), for checks that
    // the display is brought up to date.
    uint8_t presented[kTextMemorySize] = {};
    int presentedColumn = 0, presentedRow = 0, presentedShape = 0;

    // Scripted runs: when the key queue has been empty for this long
    // (milliseconds of polls without a key), the program is ended with
    // status 124 after the dump below is written; 0 waits for ever.
    int idleExitMs = 0;
    // Scripted runs: where Restore saves the screen (".png" as a picture,
    // anything else as a text dump); empty saves nothing. Saved again only
    // after a refresh since the last save.
    std::string dumpPath;

    void Present(const uint8_t* cells, int column, int row, int shape) override;
    int PollByte() override;
    void Tone(int hertz, int milliseconds) override;
    bool HasColour() override { return colour; }
    void Restore() override;

  private:
    std::deque<uint8_t> keys_;
    long long dryPollsSinceMs_ = -1;
    bool savedSinceRefresh_ = false;
};

// A headless console installed for the life of the object, over a blank
// text memory; the console installed before comes back at the end.
class ScopedHeadlessConsole : public HeadlessConsole {
  public:
    ScopedHeadlessConsole();
    ~ScopedHeadlessConsole() override;
    ScopedHeadlessConsole(const ScopedHeadlessConsole&) = delete;
    ScopedHeadlessConsole& operator=(const ScopedHeadlessConsole&) = delete;

  private:
    Console* previous_;
};

// Turns a key script into PC keyboard bytes; -1 on an unknown key name or a
// character the PC character set lacks.
[[nodiscard]] int ParseKeyScript(std::string_view script, std::string* bytes);

}  // namespace host
