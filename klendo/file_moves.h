// A journaled set of renames: the files a change of the data directory
// relies on, each known by its size and CRC-32, and the renames that make
// the change, written to a journal before the first of them.
//
// Every rename is atomic, so after a stop at any instant the files stand
// as they stood after some number k of the renames (or, for a rename the
// file system makes as a link and an unlink, with the file under both
// names). A later run reads every named file, finds the k whose expected
// state the files match by size and checksum, and makes the renames from
// k + 1 on. No decision is taken from a file that could not be read: an
// error is reported and nothing is changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a name holds, or is to hold.
struct FileMark {
    enum Kind : int { kAbsent, kPresent, kAny };  // kAny: not relied on
    int kind = kAbsent;
    long long size = 0;
    uint32_t crc = 0;
    std::string role;  // what the file is, for messages ("old index", ...)
};

struct FileMove {
    bool replace = false;  // the target's earlier file is given up
    std::string from;
    std::string to;
};

struct MoveJournal {
    std::string kind;  // what the renames do: "rotate", "restore"
    // Every name the renames touch and what it holds before the first.
    std::vector<std::pair<std::string, FileMark>> start;
    std::vector<FileMove> moves;
};

// The file services the journal and the renames use: the host's, or a
// test's own that fails at a chosen call.
struct MoveFiles {
    // kFilePresent, kFileAbsent or kFileProbeError (host::FileChecksum).
    int (*checksum)(const char* dosPath, long long* size, uint32_t* crc);
    int (*rename)(const char* fromDos, const char* toDos);   // never replaces
    int (*replace)(const char* fromDos, const char* toDos);  // replaces
    int (*remove)(const char* dosPath);
    int (*flushDirectory)(const char* dosPath);
    // Writes bytes as the whole new file dosPath (created or cut), flushed
    // to the disk. 0 or -1.
    int (*writeWhole)(const char* dosPath, const std::string& bytes);
    // Reads a whole file: kFilePresent, kFileAbsent or kFileProbeError.
    int (*readWhole)(const char* dosPath, std::string* bytes);
    int (*lastError)();
};
const MoveFiles& HostMoveFiles();

// The journal's bytes, ending with a line holding the CRC-32 of the rest,
// and back. Parse fails (false) on anything but a whole journal.
std::string FormatJournal(const MoveJournal& journal);
bool ParseJournal(const std::string& bytes, MoveJournal* journal);

// Reads what a name holds now. kFilePresent / kFileAbsent fill mark;
// kFileProbeError leaves the error in files.lastError().
int MarkOf(const MoveFiles& files, const std::string& name, FileMark* mark);

// The state after the first k renames.
std::vector<std::pair<std::string, FileMark>> StateAfter(const MoveJournal& journal, std::size_t k);

enum MoveResult : int {
    kMovesDone = 0,         // every rename made; the files stand as planned
    kMovesUnreadable = 1,   // a file could not be read: nothing was changed
    kMovesUnexplained = 2,  // the files match no state of the journal: nothing changed
    kMovesFailed = 3,       // a rename or a flush failed part way; run again
};

// Where a later run finds the files: the number of renames made, or -1
// when no state matches. A file under both names of a rename made as a
// link is taken as that rename made, and its earlier name is removed by
// CompleteMoves. What could not be read is in *failedName.
struct MovePosition {
    int result = kMovesDone;  // kMovesDone, kMovesUnreadable or kMovesUnexplained
    std::size_t made = 0;
    bool linkLeftover = false;
    std::string failedName;
    int error = 0;
};
MovePosition FindMovePosition(const MoveJournal& journal, const MoveFiles& files);

// Makes the renames from position on, then flushes the directories of the
// names. kMovesDone or kMovesFailed (the failed name in *failedName).
int CompleteMoves(const MoveJournal& journal, const MovePosition& position, const MoveFiles& files,
                  std::string* failedName);
