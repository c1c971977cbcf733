// The terminal console's output: the changed cells drawn through ncurses in
// the PC character set's glyphs, the cursor placed and shaped, bytes written
// to the terminal directly, and tones.
#include "suite/host/ncurses_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "suite/render/cp437.h"

namespace host {
namespace {

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

void NcursesConsole::WriteRaw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(options_.outputFd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<size_t>(n);
    }
}

void NcursesConsole::DrawCell(int column, int row, uint8_t character, uint8_t attribute) {
    unsigned attrs;
    short pair;
    bool blank;
    Style(attribute, &attrs, &pair, &blank);
    wchar_t text[2] = {static_cast<wchar_t>(blank ? U' ' : Cp437ToUnicode(character)), 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    // add_wchnstr neither moves the cursor nor wraps, so the bottom-right
    // cell is written like any other.
    mvwadd_wchnstr(stdscr, row, column, &cell, 1);
}

void NcursesConsole::Present(const uint8_t* cells, int column, int row, int shape) {
    if (!screen_) return;
    set_term(screen_);
    if (!active_) Resume();
    CheckSize();
    if (tooSmall_) return;
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            int i = (r * kScreenColumns + c) * 2;
            if (shownValid_ && cells[i] == shown_[i] && cells[i + 1] == shown_[i + 1]) continue;
            DrawCell(c, r, cells[i], cells[i + 1]);
            shown_[i] = cells[i];
            shown_[i + 1] = cells[i + 1];
        }
    }
    shownValid_ = true;
    int r = row < 0 ? 0 : row >= kScreenRows ? kScreenRows - 1 : row;
    int c = column < 0 ? 0 : column >= kScreenColumns ? kScreenColumns - 1 : column;
    wmove(stdscr, r, c);
    wnoutrefresh(stdscr);
    doupdate();
    if (shape != shownShape_) {
        shownShape_ = shape;
        if (shape == kCursorHidden) {
            curs_set(0);
        } else if (!cursorStyle_.empty()) {
            curs_set(1);
            // Blinking block (1) or blinking underline (3), as on the PC.
            const char* style = tiparm(cursorStyle_.c_str(), shape == kCursorUnderline ? 3 : 1);
            if (style) WriteRaw(style);
        } else {
            curs_set(shape == kCursorUnderline ? 1 : 2);
        }
    }
}

void NcursesConsole::Tone(int hertz, int milliseconds) {
    if (hertz <= 0 || milliseconds <= 0 || !active_) return;
    if (linuxConsole_) {
        char text[48];
        std::snprintf(text, sizeof text, "\033[10;%d]\033[11;%d]\a", hertz, milliseconds);
        WriteRaw(text);
    } else {
        WriteRaw("\a");
    }
    SleepMs(milliseconds);
}

}  // namespace host
