// Form input: screen text lists, the field editor and form driver, field
// checks and the field error box, box lines, drop shadows, choice lists,
// tones and two small text routines.
//
// A ScreenText is "CC,RR,text": a two-character column, a comma, a
// two-character row, a comma, and the text drawn from that cell (1-based,
// relative to the current window). A list of them is an array of string
// pointers ended by an entry whose column reads as 0 (usually "0"). An input
// field is a ScreenText whose text part is its value buffer, padded with
// spaces to the field's width; the editor changes it in place.
#pragma once

#include <cstdint>

// --- Screen texts -----------------------------------------------------------

// The column and row of a ScreenText, read as decimal numbers from its first
// and fourth characters (leading blanks allowed, reading stops at the first
// non-digit), and its text from the seventh character (an empty text when
// the string is shorter).
struct ScreenTextPlace {
    int column;
    int row;
    const char* text;
};
ScreenTextPlace ReadScreenText(const char* screenText);

// Index of the field being edited in a field list; owned by the caller.
extern int16_t FieldIndex;
// 1: RunForm returns after every field edit so the caller can check it.
extern int16_t FormStepMode;
// 1: the next RunForm acts only on the key that ended the last edit.
extern int16_t FormResume;
// 1: DrawScreenText marks the first letter of the text (choice bars).
extern int16_t HotLetterMode;

void DrawScreenText(const char* screenText);
void DrawTextList(const char* const* list);
// Overwrites every entry's text on the screen with spaces.
void EraseTextList(const char* const* list);
// Sets every character of every entry's text part to a space (in memory).
void ClearFields(char* const* list);

// Edits entry FieldIndex of list until a key it does not handle; that key
// is left in LastKey.
void EditField(char* const* list);
// Edits the fields one after another from FieldIndex (Enter/Down next, Up
// previous, Esc/F1/Ctrl-F1 leave).
void RunForm(char* const* list);
// Moves FieldIndex by LastKey unless a field error is shown (step mode).
void FormNavigate();

// --- Field checks and the field error box -----------------------------------

// Index of the message ShowFieldError takes from the caller's list.
extern int16_t ErrorMessageIndex;
// 1 while the field error box is on the screen.
extern int16_t FieldError;
// Set by ShowFieldError, cleared when an edit starts.
extern int16_t FieldErrorShown;

// Shows messages[ErrorMessageIndex] in a box at the top of the screen, with
// an error tone.
void ShowFieldError(const char* const* messages);
// Takes the field error box away (with a click), if one is shown.
void ClearFieldError();

// 0 when value fits picture (and then the error box is taken away), else 1.
// Picture codes: A capital letter, N digit, X capital or digit, Z any
// number of digits, ? any character, * X or x; anything else itself.
// Spaces and dashes in the value are skipped.
int MatchPicture(const char* picture, const char* value);
// 0 when every character is a digit or a space (also for ""), else 1.
int CheckDigits(const char* text);
// 0 when the first character is 'Y', 'N' or a space, else 1 (also for "").
int CheckYesNo(const char* text);
// value rounded to places decimals, halves away from zero.
double RoundTo(double value, int places);

// --- Box lines and shadows --------------------------------------------------

// {kind, a, b, c}; a table ends with kind 0.
//   -1: horizontal line from column a to b - 1 on row c
//   -2: left edge at column a from row b to row c (corners at both ends)
//   -3: right edge, -4: divider with tees, other: vertical line between
//       rows b and c without end pieces
struct LineEntry {
    int16_t kind;
    int16_t a;
    int16_t b;
    int16_t c;
};
constexpr int16_t kLineHorizontal = -1;
constexpr int16_t kLineLeftEdge = -2;
constexpr int16_t kLineRightEdge = -3;
constexpr int16_t kLineDivider = -4;

// Draws the lines in the current attribute with the configured box
// characters; positions relative to the current window.
void DrawLines(const LineEntry* table);
// The same with absolute screen positions.
void DrawScreenLines(const LineEntry* table);
// Shades the bottom row (from left + 2) and the two right columns (from
// top + 1) of the rectangle, absolute positions: the cells keep their
// characters and get light grey on the Backdrop background.
void DrawShadow(int left, int right, int top, int bottom);

// --- Choice lists -----------------------------------------------------------

// Selected entry of ChoiceBar (0-based).
extern int16_t ChoiceIndex;
// Highlighted entry of ChoiceBox (0-based), set before and read after.
extern int16_t ChoiceBoxIndex;
// 1: any extended key ends ChoiceBox.
extern int16_t ChoiceBoxExtendedExit;

// A one-line choice over a ScreenText list: Left/Right move, a letter picks
// the entry that starts with it; result in ChoiceIndex and LastKey.
void ChoiceBar(const char* const* list);
void MoveChoiceHighlight(const char* const* list);
// A framed vertical choice. list[0] is the position "CC,RR" of the box's
// top-left corner, then the entries, ended by "". Up/Down move, any
// ordinary key ends it (a letter first moves to the entry it starts).
void ChoiceBox(const char* const* list);
// Writes one entry with its first letter marked, at the output position.
void DrawChoiceItem(const char* entry);
// Blanks the row below the list's position.
void BlankBelowList(const char* const* list);

// --- Tones and text routines ------------------------------------------------

void ClickBeep();  // 700 Hz, short
void ErrorBeep();  // 500 Hz, twice as long
constexpr int kClickHertz = 700;
constexpr int kClickMs = 20;
constexpr int kErrorHertz = 500;
constexpr int kErrorMs = 40;

// Pads text with spaces to n characters or cuts it there (text must hold
// n + 1 bytes).
void PadTo(char* text, int n);
// Removes trailing spaces.
void TrimRight(char* text);
