// The terminal console's size: asked at every refresh, the screen redrawn
// whole after a change, and the message asking for a larger terminal while
// it is smaller than 80 x 25.
#include "suite/host/ncurses_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>

#include <cstdio>

namespace host {

// The size is asked of the terminal at each refresh (one cheap system
// call), so a change is never missed, whenever and however it happened.
void NcursesConsole::CheckSize() {
    winsize ws;
    if (ioctl(options_.outputFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        ws.ws_row = static_cast<unsigned short>(LINES);
        ws.ws_col = static_cast<unsigned short>(COLS);
    }
    if (ws.ws_row != shownRows_ || ws.ws_col != shownColumns_) {
        shownRows_ = ws.ws_row;
        shownColumns_ = ws.ws_col;
        if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
        clearok(curscr, TRUE);
        shownValid_ = false;
        shownShape_ = -1;
        smallShown_ = false;
    }
    const bool wasSmall = tooSmall_;
    tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
    if (tooSmall_ && !smallShown_) ShowTooSmall();
    if (wasSmall && !tooSmall_) {
        // Keys typed at the message, still waiting, were not meant for the
        // program's screen, which the user could not see.
        ReadInput();
        while (decoder_.Next() >= 0) {
        }
    }
}

void NcursesConsole::ShowTooSmall() {
    smallShown_ = true;
    shownValid_ = false;
    shownShape_ = -1;
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    char text[200];
    std::snprintf(text, sizeof text,
                  "This program needs a terminal of at least 80 columns and 25 rows; this one "
                  "has %d columns and %d rows. Please make it larger to go on.",
                  COLS, LINES);
    // Word-wrapped to the width there is.
    int row = 0, col = 0;
    const char* p = text;
    while (*p && row < LINES) {
        const char* word = p;
        while (*p && *p != ' ') ++p;
        int len = static_cast<int>(p - word);
        if (col > 0 && col + len > COLS) {
            ++row;
            col = 0;
        }
        if (row >= LINES) break;
        mvwaddnstr(stdscr, row, col, word, len < COLS ? len : COLS);
        col += len + 1;
        while (*p == ' ') ++p;
    }
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace host
