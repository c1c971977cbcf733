// The conversion journal CODECNV.JNL: what a conversion set out to do, by
// size and CRC-32 of each file it moves, so that the next run can tell which
// step a cut-short conversion reached and finish or take it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarben/conversion.h"

// The names the conversion uses, all in the current directory.
inline constexpr char kCodesFile[] = "CCODE.DAT";      // the company codes
inline constexpr char kOldFile[] = "CCODE.OLD";        // the codes before the conversion
inline constexpr char kNewFile[] = "CCODE.NEW";        // the converted codes being written
inline constexpr char kEarlierFile[] = "CCODE.PRV";    // an earlier CCODE.OLD, set aside
inline constexpr char kFlagFile[] = "CODECNV.FLG";     // "the conversion is due"
inline constexpr char kJournalFile[] = "CODECNV.JNL";  // the journal
inline constexpr char kJournalTemp[] = "CODECNV.TMP";  // the journal being written

// A file's contents told by size and CRC-32.
struct FileMark {
    long long size = 0;
    uint32_t crc = 0;
    bool operator==(const FileMark&) const = default;
};

FileMark MarkOf(const uint8_t* data, std::size_t size);

struct ConversionJournal {
    FileMark old;        // CCODE.DAT as read; its copy becomes CCODE.OLD
    FileMark converted;  // CCODE.NEW as written; it becomes CCODE.DAT
    bool hadEarlier = false;
    FileMark earlier;  // the earlier CCODE.OLD, as CCODE.PRV until the switch
};

// The journal as text, and back; false when text is not exactly a journal.
std::string FormatJournal(const ConversionJournal& journal);
bool ParseJournal(const std::string& text, ConversionJournal* journal);

// True when text can only be a journal of this program cut short while
// being written: empty, or beginning (or a beginning of) its first line.
bool IsJournalBeginning(const std::string& text);

// Reads a small file whole. kFilePresent, or kFileProbeError when it cannot
// be read or is longer than maxSize.
int ReadSmallFile(const ConversionFiles& files, const char* name, std::size_t maxSize,
                  std::string* text);
constexpr std::size_t kJournalMaxSize = 512;

// Writes the journal whole as CODECNV.TMP, flushes it, renames it to
// CODECNV.JNL and flushes the directory. 0 when the journal is in place and
// on disk; -1 when it was not placed (CODECNV.TMP removed where possible);
// -2 when it was placed but the directory could not be flushed.
int PlaceJournal(const ConversionFiles& files, const ConversionJournal& journal);
