// Putting the new pair in place of the client pair, keeping the previous
// pair as the backup pair, and finishing a rotation or a restore that an
// earlier run could not complete.
//
// CLIENT.DB1 and CLIENT.DB2 are never renamed, removed or replaced: the
// suite's other programs open them by name, wait for their locks and then
// work through the handles they opened, so the client files must stay the
// same files. The rotation, holding the client pair locked throughout:
//   1. CTEMP.BK1 / CTEMP.BK2 made as flushed copies of the client pair,
//      and the new counters as CTEMP.DAT;
//   2. the journal CLIENT.JNL placed (every file by size and CRC-32, and
//      the steps below), flushed with its directory;
//   3. CTEMP.BK1 -> CLIENT.BK1, CTEMP.BK2 -> CLIENT.BK2 (the backup pair of
//      the reorganisation before is given up), the directory flushed;
//   4. CTEMP.DB1 and CTEMP.DB2 written over CLIENT.DB1 and CLIENT.DB2 in
//      place, each cut to its new length and flushed;
//   5. DELETED.TMP -> DELETED.TXT, CTEMP.DAT -> DB.DAT, the CTEMP pair
//      removed, the directory flushed;
//   6. the journal becomes the backup record CLIENT.BKR, which says what
//      the backup pair and the client pair held then.
// A guardian process holds the pair's locks with the run from step 1 to
// step 6, so that a workstation never meets a half-written pair because
// the run was killed. Restoring the backup pair swaps the two pairs by
// content the same way.
#pragma once

#include <string>
#include <vector>

#include "suite/filechange/file_change.h"

// The names of the rotation, from DataPath (the log in the working
// directory).
struct PairNames {
    std::string clientIndex, clientData;        // CLIENT.DB1 / .DB2
    std::string newIndex, newData;              // CTEMP.DB1 / .DB2
    std::string backupIndex, backupData;        // CLIENT.BK1 / .BK2
    std::string newBackupIndex, newBackupData;  // CTEMP.BK1 / .BK2: the backup copies being made
    std::string counters, newCounters;          // DB.DAT, and CTEMP.DAT before it is in place
    std::string journal;                        // CLIENT.JNL: renames in progress
    std::string journalDraft;                   // CLIENT.JNT: a journal being written
    std::string backupRecord;                   // CLIENT.BKR: what the backup pair is
    std::string log;                            // DELETED.TXT
    std::string newLog;                         // DELETED.TMP: the log of the pass
    // What a reorganisation makes before its journal: a leftover of these
    // under these names is a stopped run's, given up by the next pass.
    std::vector<const std::string*> Scratch() const {
        return {&newIndex, &newData, &newBackupIndex, &newBackupData, &newCounters};
    }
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
// new log are complete and flushed; both sets are closed. The client pair
// is held, locked where this terminal locks, through the handles given to
// filechange::HoldForOverwrite for its names (the reorganisation's own
// held set). *failedName tells what could not be read, written or moved.
int RotatePair(const PairNames& names, const filechange::ChangeFiles& files,
               std::string* failedName);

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
    kPendingForeign,      // the journal names files or steps that are not its program's own
};
struct PendingReport {
    int result = kNothingPending;
    std::string kind;        // "rotate" or "restore"
    std::string failedName;  // what could not be read or renamed
    int error = 0;
    std::string files;  // kPendingUnexplained: what each name holds, one per line
};
// Finds a journal left by a stopped run and completes its steps, holding
// the client pair (its locks waited for where this terminal locks, unless
// it is held already), or takes it back when the files its steps copy
// from are no longer whole. A draft journal that never took its name is
// removed.
PendingReport FinishPendingMoves(const PairNames& names, const filechange::ChangeFiles& files,
                                 bool locks);

// Restoring the backup pair: the client pair and the backup pair change
// places, by a journal like the rotation's.
enum RestoreResult : int {
    kRestored = 0,
    kNoBackup,           // no backup record, or no backup pair
    kBackupNotAsKept,    // the backup pair is not what the record says
    kClientPairChanged,  // the client pair changed since: restoring would lose that
    kRestorePending,     // a journal of a stopped run is waiting
    kRestoreUnreadable,  // a file could not be read
    kRestoreFailed,      // a step before the journal failed: nothing changed
    kRestoreStopped,     // stopped part way; its journal waits to be finished
};
// Checks everything the restore relies on without changing anything. The
// client pair is held (HoldForOverwrite) by the caller from before this
// check until the restore is done.
int CheckRestore(const PairNames& names, const filechange::ChangeFiles& files,
                 filechange::ChangeJournal* plan, std::string* failedName);
// Makes the restore planned by CheckRestore, after looking again that the
// files still hold what the plan says.
int RestoreBackup(const PairNames& names, const filechange::ChangeJournal& plan,
                  const filechange::ChangeFiles& files, std::string* failedName);

// The rotation and the restore run beside a guardian (host/guardian.h)
// that finishes them by their journal if this process ends part way.
// The names must stay valid while it may run.
bool StartChangeGuardian(const PairNames& names);
void DismissChangeGuardian();
// After a step failed part way: the guardian keeps the locks and finishes
// the change by its journal, retrying.
void HandChangeToGuardian();
