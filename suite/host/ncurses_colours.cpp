// The terminal console's colours: the colour depth the opened terminfo entry
// really gives, and the curses attributes and colour pair of each PC
// attribute byte, pairs made as attributes first appear.
#include "suite/host/ncurses_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {

void NcursesConsole::SetUpColours(ColourDepth wanted) {
    depth_ = ColourDepth::None;
    if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 16) {
        // What the entry opened really gives, should it fall short of the plan.
        const ColourDepth own = COLORS >= 16 ? ColourDepth::Sixteen : ColourDepth::Eight;
        if (wanted == ColourDepth::Direct && COLORS >= (1 << 24))
            depth_ = ColourDepth::Direct;
        else if (wanted == ColourDepth::Cube && COLORS >= 256)
            depth_ = ColourDepth::Cube;
        else if (wanted == ColourDepth::Eight)
            depth_ = ColourDepth::Eight;
        else
            depth_ = own;
    }
    for (int a = 0; a < 256; ++a) {
        pairs_[a] = -1;  // given a colour pair when first drawn
        attrs_[a] = (a & 0x80) ? A_BLINK : A_NORMAL;
    }
    for (auto& row : pairOf_)
        for (short& p : row) p = 0;
    nextPair_ = 1;
}

// The curses attributes and colour pair of a PC attribute byte. Colour pairs
// are made as attributes first appear, so that terminals with few pairs
// still serve the handful of attributes a program uses.
void NcursesConsole::Style(uint8_t a, unsigned* attrs, short* pair, bool* blank) {
    const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    *blank = false;
    if (depth_ == ColourDepth::None) {
        unsigned m = (a & 0x80) ? A_BLINK : A_NORMAL;
        if ((fg & 7) == 0 && bg == 0) *blank = true;  // non-display
        if (bg == 7 || (bg != 0 && (fg & 7) == 0)) m |= A_REVERSE;
        if ((fg & 7) == 1 && bg == 0) m |= A_UNDERLINE;
        if (fg & 8) m |= A_BOLD;
        *attrs = m;
        *pair = 0;
        return;
    }
    if (pairs_[a] < 0) {
        // On eight colours a bright foreground is its dark colour in bold.
        const bool eight = depth_ == ColourDepth::Eight;
        if (eight && (fg & 8)) attrs_[a] |= A_BOLD;
        const int shownFg = eight ? fg & 7 : fg;
        short& p = pairOf_[shownFg][bg];
        if (p == 0 && nextPair_ < COLOR_PAIRS &&
            init_extended_pair(nextPair_, TerminalColourNumber(shownFg, depth_),
                               TerminalColourNumber(bg, depth_)) == OK)
            p = nextPair_++;
        pairs_[a] = p;
    }
    *attrs = attrs_[a];
    *pair = pairs_[a];
}

}  // namespace host
