// The conversion journal CODECNV.JNL: what a conversion set out to do, by
// size and CRC-32 of each file it moves, so that the next run can tell which
// step a cut-short conversion reached and finish or take it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "suite/filechange/file_change.h"
#include "tarben/conversion.h"

// The names the conversion uses, all in the current directory.
inline constexpr char kCodesFile[] = "CCODE.DAT";      // the company codes
inline constexpr char kOldFile[] = "CCODE.OLD";        // the codes before the conversion
inline constexpr char kNewFile[] = "CCODE.NEW";        // the converted codes being written
inline constexpr char kEarlierFile[] = "CCODE.PRV";    // an earlier CCODE.OLD, set aside
inline constexpr char kFlagFile[] = "CODECNV.FLG";     // "the conversion is due"
inline constexpr char kJournalFile[] = "CODECNV.JNL";  // the journal
inline constexpr char kJournalTemp[] = "CODECNV.TMP";  // the journal being written

// A file's contents told by size and CRC-32: the suite's file mark.
using filechange::FileMark;

// The mark of bytes in memory (present, that size and CRC-32).
FileMark MarkOf(const uint8_t* data, std::size_t size);

struct ConversionJournal {
    FileMark old;        // CCODE.DAT as read; its copy becomes CCODE.OLD
    FileMark converted;  // CCODE.NEW as written; it becomes CCODE.DAT
    bool hadEarlier = false;
    FileMark earlier;  // the earlier CCODE.OLD, as CCODE.PRV until the switch
};

// The conversion as a journal of the suite's file changes (kind
// "convert"): the files by name, role and mark, and the steps after
// CCODE.NEW is written: [CCODE.OLD -> CCODE.PRV], a copy of CCODE.DAT as
// CCODE.OLD, the directory flushed, CCODE.NEW -> CCODE.DAT (the switch),
// the directory flushed, [CCODE.PRV removed].
filechange::ChangeJournal ConversionPlan(const ConversionJournal& journal);
// The step of the plan that puts the converted file under CCODE.DAT.
std::size_t SwitchStep(const ConversionJournal& journal);

// The journal as text, and back; false when text is not exactly a journal
// of this program (another kind, other names, roles or steps).
std::string FormatJournal(const ConversionJournal& journal);
bool ParseJournal(const std::string& text, ConversionJournal* journal);

// Reads a small file whole. kFilePresent, or kFileProbeError when it cannot
// be read or is longer than maxSize.
int ReadSmallFile(const ConversionFiles& files, const char* name, std::size_t maxSize,
                  std::string* text);
constexpr std::size_t kJournalMaxSize = 4096;

// The suite's file-change services made of these conversion services
// (the ones in force until the next call).
const filechange::ChangeFiles& ChangeFilesOf(const ConversionFiles& files);

// Writes the journal whole as CODECNV.TMP, flushes it, renames it to
// CODECNV.JNL and flushes the directory: filechange::kJournalPlaced,
// kJournalNotPlaced (CODECNV.TMP removed where possible) or
// kJournalNotFlushed.
int PlaceJournal(const ConversionFiles& files, const ConversionJournal& journal);
