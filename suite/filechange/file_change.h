// Journaled changes of a program's own files in its data directory: the
// files a change relies on, each known by its size and CRC-32, and the
// steps that make it, written to a journal before the first of them.
//
// A step either renames a file (atomic), removes one, makes a fresh copy
// of one under a new name, flushes a directory (so that the steps before
// it are on the disk before any after it begins), or writes one file's
// bytes over another in place, so that the target keeps its identity (every handle that another
// program holds on it, and every lock, stays on the same file) and is
// cut to the source's length. After a stop at any instant the files stand
// as they stood after some number k of the steps, except that the target
// of step k + 1 may hold anything when that step is a copy or an
// overwrite (both are made again whole), and a rename the file system
// makes as a link and an unlink may have left the file under both names.
// A later run reads every named file, finds the furthest k the files
// match, and makes the steps from there on. No decision is taken from a
// file that could not be read: an error is reported and nothing changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filechange {

// What a name holds, or is to hold.
struct FileMark {
    enum Kind : int { kAbsent, kPresent, kAny };  // kAny: not relied on
    int kind = kAbsent;
    long long size = 0;
    uint32_t crc = 0;
    std::string role;  // what the file is, for messages ("old index", ...)
};

struct ChangeStep {
    enum Kind : int {
        kMove,       // from renamed to to; to must be absent
        kReplace,    // from renamed to to, giving up to's earlier file
        kOverwrite,  // from's bytes written over to in place; from stays
        kCopy,       // to made anew as a copy of from; from stays
        kRemove,     // from removed (to unused)
        kFlush,      // from's directory flushed: every step before is on the disk
    };
    int kind = kMove;
    std::string from;
    std::string to;
};

struct ChangeJournal {
    std::string kind;  // what the change is: "rotate", "restore"
    // Every name the steps touch and what it holds before the first.
    std::vector<std::pair<std::string, FileMark>> start;
    std::vector<ChangeStep> steps;
};

// The file services the journal and the steps use: the host's, or a
// test's own that fails at a chosen call.
struct ChangeFiles {
    // kFilePresent, kFileAbsent or kFileProbeError (host::FileChecksum).
    int (*checksum)(const char* dosPath, long long* size, uint32_t* crc);
    int (*rename)(const char* fromDos, const char* toDos);   // never replaces
    int (*replace)(const char* fromDos, const char* toDos);  // replaces
    int (*remove)(const char* dosPath);
    int (*flushDirectory)(const char* dosPath);
    // Writes bytes as the whole new file dosPath (made new, flushed).
    int (*writeWhole)(const char* dosPath, const std::string& bytes);
    // Reads a whole file: kFilePresent, kFileAbsent or kFileProbeError.
    int (*readWhole)(const char* dosPath, std::string* bytes);
    // toDos made new as a flushed copy of fromDos. 0 or -1.
    int (*copy)(const char* fromDos, const char* toDos);
    // fromDos's bytes over toDos in place, cut to length, flushed. 0 or -1.
    int (*overwrite)(const char* fromDos, const char* toDos);
    int (*lastError)();
};
// The host's services. Overwrites go through the handle given for the
// target by HoldForOverwrite, when there is one, so that a file the
// program holds locked is written through the locked handle.
const ChangeFiles& HostChangeFiles();
// Overwrites of dosPath go through handle (a host file handle open for
// reading and writing) until ForgetHeldFiles. At most four names.
void HoldForOverwrite(const std::string& dosPath, int handle);
void ForgetHeldFiles();
// The handle held for dosPath, or -1.
int HeldHandle(const std::string& dosPath);

// The journal's bytes, ending with a line holding the CRC-32 of the rest,
// and back. Parse fails (false) on anything but a whole journal.
std::string FormatJournal(const ChangeJournal& journal);
bool ParseJournal(const std::string& bytes, ChangeJournal* journal);

// Reads what a name holds now. kFilePresent / kFileAbsent fill mark;
// kFileProbeError leaves the error in files.lastError().
int MarkOf(const ChangeFiles& files, const std::string& name, FileMark* mark);
bool SameContent(const FileMark& a, const FileMark& b);

// The state after the first k steps.
std::vector<std::pair<std::string, FileMark>> StateAfter(const ChangeJournal& journal,
                                                         std::size_t k);
// What the journal says name holds after step k; false when the journal
// does not name it.
bool MarkAfter(const ChangeJournal& journal, std::size_t k, const std::string& name,
               FileMark* mark);

enum ChangeResult : int {
    kChangeDone = 0,         // every step made; the files stand as planned
    kChangeUnreadable = 1,   // a file could not be read: nothing was changed
    kChangeUnexplained = 2,  // the files match no state of the journal: nothing changed
    kChangeFailed = 3,       // a step or a flush failed part way; run again
};

// Where a later run finds the files: the number of steps made (the next
// one perhaps begun), or kChangeUnexplained. A file under both names of a
// rename made as a link is taken as that rename made, and its earlier
// name is removed by CompleteChange.
struct ChangePosition {
    int result = kChangeDone;  // kChangeDone, kChangeUnreadable or kChangeUnexplained
    std::size_t made = 0;
    bool linkLeftover = false;
    std::string failedName;
    int error = 0;
    // What each name of the journal held when it was looked at, in the
    // journal's order (all of them unless kChangeUnreadable).
    std::vector<FileMark> actual;
};
ChangePosition FindChangePosition(const ChangeJournal& journal, const ChangeFiles& files);

// Makes the steps from position on, then flushes the directories of the
// names. kChangeDone or kChangeFailed (the failed name in *failedName, and
// the failed step's number in *failedStep when given: steps.size() for the
// closing flush).
int CompleteChange(const ChangeJournal& journal, const ChangePosition& position,
                   const ChangeFiles& files, std::string* failedName,
                   std::size_t* failedStep = nullptr);

// Writes the journal under draft, flushed, then gives it the journal's
// name and flushes the directory: it is there whole or not at all.
enum : int {
    kJournalPlaced = 0,       // whole under its name, and on the disk
    kJournalNotPlaced = -1,   // not under its name (the draft removed where it could be)
    kJournalNotFlushed = -2,  // under its name, but its directory could not be flushed
};
int PlaceJournal(const std::string& draft, const std::string& name, const ChangeJournal& journal,
                 const ChangeFiles& files, std::string* failedName);

// True when text can only be a journal cut short while it was written:
// empty, or beginning (or a beginning of) a journal's first line.
bool IsJournalBeginning(const std::string& text);

// A name may be changed by a journal only when it is one of allowed (the
// program's own fixed names in its own directory); a journal naming any
// other file, or a name twice, is refused whole.
bool NamesOnly(const ChangeJournal& journal, const std::vector<std::string>& allowed);

}  // namespace filechange
