// Frames drawn from tables of line entries, and drop shadows.
#include <cstdint>

#include "suite/forms/forms.h"
#include "suite/host/terminal.h"
#include "suite/runtime/config.h"
#include "suite/screen/screen.h"

namespace {

// Indices into BoxChars.
enum BoxPiece : int {
    kHorizontal = 0,
    kVertical = 1,
    kTopLeft = 2,
    kTopRight = 3,
    kTopTee = 4,
    kBottomLeft = 5,
    kBottomRight = 6,
    kBottomTee = 7,
};

using Place = int (*)(uint16_t column, uint16_t row);

// A piece whose place is refused is left out; writing anyway would put it wherever the cursor last
// stood.
void Put(Place place, int column, int row, BoxPiece piece) {
    const char one[2] = {Config.BoxChars[piece][0], '\0'};
    if (place(static_cast<uint16_t>(column), static_cast<uint16_t>(row)) == kScreenDone)
        WriteText(one);
}

// end is exclusive: from 5 and end 9 draw columns 5 to 8. The cut to the screen's width keeps the
// text and its terminator inside line.
void Horizontal(Place place, int from, int end, int row) {
    if (end <= from) return;
    char line[host::kScreenColumns + 1];
    int n = end - from;
    if (n > host::kScreenColumns) n = host::kScreenColumns;
    for (int i = 0; i < n; ++i) line[i] = Config.BoxChars[kHorizontal][0];
    line[n] = '\0';
    if (place(static_cast<uint16_t>(from), static_cast<uint16_t>(row)) == kScreenDone)
        WriteText(line);
}

// The vertical line between rows b and c of column a.
void Vertical(Place place, const LineEntry& e) {
    // Both end rows are left to the edge pieces: rows 4 and 8 give 5, 6 and 7.
    for (int row = e.b + 1; row < e.c; ++row) Put(place, e.a, row, kVertical);
}

// An edge: its top piece at row b, the line, its bottom piece at row c.
void Edge(Place place, const LineEntry& e, BoxPiece top, BoxPiece bottom) {
    Put(place, e.a, e.b, top);
    Vertical(place, e);
    Put(place, e.a, e.c, bottom);
}

void Draw(Place place, const LineEntry* table) {
    // The table must close with an entry of kind 0. Later entries overwrite earlier ones, so a
    // divider has to follow the horizontal lines its tees join.
    for (const LineEntry* e = table; e->kind != 0; ++e) {
        switch (e->kind) {
            case kLineHorizontal:
                // Here a and b are columns and c is the row; for the other kinds a is the column
                // and b and c are rows.
                Horizontal(place, e->a, e->b, e->c);
                break;
            case kLineLeftEdge:
                Edge(place, *e, kTopLeft, kBottomLeft);
                break;
            case kLineRightEdge:
                Edge(place, *e, kTopRight, kBottomRight);
                break;
            case kLineDivider:
                Edge(place, *e, kTopTee, kBottomTee);
                break;
            default:
                Vertical(place, *e);
                break;
        }
    }
}

int PlaceInWindow(uint16_t column, uint16_t row) {
    return PlaceCursor(column, row);
}
int PlaceOnScreen(uint16_t column, uint16_t row) {
    return PlaceScreenCursor(column, row);
}

void ShadeCell(int column, int row, uint8_t attr) {
    // Cells off the screen are skipped, so a shadow past the edge writes nothing outside the text
    // memory.
    if (column < 1 || column > host::kScreenColumns || row < 1 || row > host::kScreenRows) return;
    host::TextMemory()[(row - 1) * host::kScreenColumns * 2 + (column - 1) * 2 + 1] = attr;
}

}  // namespace

void DrawLines(const LineEntry* table) {
    Draw(PlaceInWindow, table);
}
void DrawScreenLines(const LineEntry* table) {
    Draw(PlaceOnScreen, table);
}

void DrawShadow(int left, int right, int top, int bottom) {
    // Backdrop becomes the background and 7 the foreground, so a Backdrop of 1 gives 0x17.
    uint8_t attr = static_cast<uint8_t>(Config.ColourSet[Backdrop] * 16 + 7);
    // right and bottom are the shadow's own last column and row: with 19, 63, 8, 19 it covers
    // columns 21 to 63 of row 19, and columns 62 and 63 of rows 9 to 19.
    for (int column = left + 2; column <= right; ++column) ShadeCell(column, bottom, attr);
    for (int row = top + 1; row <= bottom; ++row) {
        ShadeCell(right - 1, row, attr);
        ShadeCell(right, row, attr);
    }
}
