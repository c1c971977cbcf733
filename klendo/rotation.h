// Putting the new pair in place of the client pair, keeping the previous
// pair as the backup pair, and finishing a rotation or a restore that an
// earlier run could not complete.
//
// The rotation only renames, after a journal (CLIENT.JNL in the data
// directory) has recorded every file it relies on by size and CRC-32:
//   CLIENT.DB1 -> CLIENT.BK1, CLIENT.DB2 -> CLIENT.BK2 (replacing the
//   backup pair of the reorganisation before), CTEMP.DB1 -> CLIENT.DB1,
//   CTEMP.DB2 -> CLIENT.DB2, DELETED.TMP -> DELETED.TXT (replacing the
//   previous log).
// When every rename is made the journal becomes the backup record
// CLIENT.BKR, which says what the backup pair and the client pair held
// then; restoring the backup pair swaps the two pairs by the same means.
#pragma once

#include <string>

#include "klendo/file_moves.h"

// The names of the rotation, from DataPath (the log in the working
// directory).
struct PairNames {
    std::string clientIndex, clientData;  // CLIENT.DB1 / .DB2
    std::string newIndex, newData;        // CTEMP.DB1 / .DB2
    std::string backupIndex, backupData;  // CLIENT.BK1 / .BK2
    std::string journal;                  // CLIENT.JNL: renames in progress
    std::string journalDraft;             // CLIENT.JNT: a journal being written
    std::string backupRecord;             // CLIENT.BKR: what the backup pair is
    std::string log;                      // DELETED.TXT
    std::string newLog;                   // DELETED.TMP: the log of the pass
};
void MakePairNames(PairNames* names);
// DataPath as CCONF.DAT gives it: the prefix of every data file's name.
std::string DataPathText();

enum RotationResult : int {
    kRotated = 0,
    kRotationNotStarted = 1,  // nothing renamed; the client pair is untouched
    kRotationStopped = 2,     // stopped part way; the next run completes it
};

// Records the rotation in the journal and makes it. The new pair and the
// new log are complete and flushed; both sets are closed, and may still
// hold their files and locks (the reorganisation keeps workstations out
// until the rotation is done; the files are read and renamed by name).
// *failedName tells what could not be read, written or renamed.
int RotatePair(const PairNames& names, const MoveFiles& files, std::string* failedName);

// What an earlier, stopped rotation or restore came to at the start of a
// run.
enum PendingResult : int {
    kNothingPending = 0,
    kPendingCompleted,    // finished by its journal
    kPendingTakenBack,    // no rename had been made: the journal is given up
    kPendingUnreadable,   // a file could not be read: nothing changed
    kPendingUnexplained,  // the files match no state of the journal
    kPendingFailed,       // a rename or flush failed; run again
    kPendingDamaged,      // the journal itself is not whole
};
struct PendingReport {
    int result = kNothingPending;
    std::string kind;        // "rotate" or "restore"
    std::string failedName;  // what could not be read or renamed
    int error = 0;
    std::string files;  // kPendingUnexplained: what each name holds, one per line
};
// Finds a journal left by a stopped run and completes its renames, or
// gives it up when none had been made and the pair it started from stands
// whole. A draft journal that never took its name is removed.
PendingReport FinishPendingMoves(const PairNames& names, const MoveFiles& files);

// Restoring the backup pair: the client pair and the backup pair change
// places, by a journal like the rotation's.
enum RestoreResult : int {
    kRestored = 0,
    kNoBackup,           // no backup record, or no backup pair
    kBackupNotAsKept,    // the backup pair is not what the record says
    kClientPairChanged,  // the client pair changed since: restoring would lose that
    kRestorePending,     // a journal of a stopped run is waiting
    kRestoreUnreadable,  // a file could not be read
    kRestoreFailed,      // a step failed; see failedName
};
// Checks everything the restore relies on without changing anything.
int CheckRestore(const PairNames& names, const MoveFiles& files, MoveJournal* plan,
                 std::string* failedName);
// Makes the restore planned by CheckRestore.
int RestoreBackup(const PairNames& names, const MoveJournal& plan, const MoveFiles& files,
                  std::string* failedName);
