// The record being judged, as a table of 126-character lines, and the
// operations the purge pass runs over it.
//
// Lines past the end of the table read as blank (124 spaces and a code of
// two spaces); nothing here reads or writes outside the table.
#pragma once

#include <cstddef>

#include "suite/store/store.h"

constexpr int kLineTableSize = 250;

// Each entry is one RecordLine and a zero byte. A piece shorter than 126
// characters (the tail of a text that is not a whole number of lines) keeps
// zero bytes after its end. Every entry from LineCount on is all zero
// bytes; whatever changes the table or LineCount keeps it so.
extern char LineTable[kLineTableSize][kLineLength + 1];
extern int LineCount;
extern int CurrentLine;

// Splits text into LineTable: successive 126-character pieces while the
// next piece does not begin with a zero byte. A text longer than the table
// holds is cut at the table's end (callers hand over at most 25,000 bytes).
void SplitRecord(const char* text);
// The same for a text whose length (up to its terminator) is known.
void SplitRecord(const char* text, std::size_t length);

// Line i, or the blank line when i is outside the table.
const char* LineAt(int i);
LineCode CodeAt(int i);

// The characters of a line before its first zero byte, at most 126 (as
// strnlen gives them).
std::size_t LineLength(const char* line);

// Number of characters the table's lines add up to (a short last piece
// counts its own length).
int TableTextLength();

// Advances CurrentLine by one, then on until a line with code; 0 when found
// (CurrentLine indexes it), 1 at the end of the table.
int FindNextLine(const char* code);
// Removes n lines from CurrentLine and every continuation line ('A' as the
// second code character) right after them; CurrentLine then indexes the
// line that followed.
void RemoveLines(int n);
// Puts CurrentLine at the end of the table and appends n blank lines coded
// code, code + 1, ... in the second character ("H1" gives H1, H2, H3).
// 0, or 1 when the table has no room (nothing is appended).
int AppendBlankLines(int n, const char* code);

// A two-character field read as a number: leading blanks, an optional sign,
// then digits ("07" 7, " 5" 5, "1 " 1, "ab" 0).
int TwoCharNumber(const char* p);

// For the "M1" line at CurrentLine (the next line is the block's second):
// true when the block is a quotation over three months old and
// DeleteOldQuotations is 'Y'. A quotation that stays gets the second
// line's columns 48..51 copied over the "M1" line's columns 44..47.
bool IsOldQuotation();
// For the "X1" line at CurrentLine: true when its year is more than three
// years before today's.
bool IsOldExtraLine();
// Brings two-line history blocks into the three-line layout, up to the
// first block already in that layout. A conversion that would take the
// record past what a 25,000-byte reader holds is not made, nor any after it.
void ConvertHistoryBlocks();
