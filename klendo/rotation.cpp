// The rotation of the new pair into the client names, the backup pair and
// its restore, and what a run finds of a stopped one.
#include "klendo/rotation.h"

#include <cstdio>
#include <cstring>

#include "klendo/klendo.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"

namespace {

// Moves whole files between names so that a stop at any rename can be picked up later. RotatePair
// and CheckRestore describe the work as a journal: what stands under the names at the start, by
// size and checksum, and the renames in order. The journal goes to disk before the first rename,
// CompleteMoves does the renames, and the journal then becomes the backup record.
// FinishPendingMoves deals with a journal that a stopped run left, and CheckRestore reads the
// backup record to learn what the pairs should hold. Disk access goes through the MoveFiles handed
// in, and what must outlast a run is kept in these files.
constexpr char kRotateKind[] = "rotate";
constexpr char kRestoreKind[] = "restore";

// No separator is put between the two parts, so the configured path has to bring its own.
std::string InData(const char* name) {
    return DataPathText() + name;
}

// For a name whose present content does not matter because a move will replace it, such as an
// earlier backup: no size or checksum is taken.
FileMark AnyMark(const char* role) {
    FileMark mark;
    mark.kind = FileMark::kAny;
    mark.role = role;
    return mark;
}

FileMark AbsentMark(const char* role) {
    FileMark mark;
    mark.role = role;
    return mark;
}

// Reads a file the renames rely on; false (and the name) when it cannot
// be read or is not there.
bool MarkPresent(const MoveFiles& files, const std::string& name, const char* role, FileMark* mark,
                 std::string* failedName) {
    mark->role = role;
    if (MarkOf(files, name, mark) != 0 || mark->kind != FileMark::kPresent) {
        *failedName = name;
        return false;
    }
    return true;
}

// Writes the journal under its draft name, flushed, then gives it the
// journal's name and flushes the directory: the journal is there whole or
// not at all.
bool WriteJournal(const PairNames& names, const MoveJournal& journal, const MoveFiles& files,
                  std::string* failedName) {
    // The draft is removed after a failure because CheckRestore takes one left behind for a
    // stopped run and refuses.
    if (files.writeWhole(names.journalDraft.c_str(), FormatJournal(journal)) != 0) {
        files.remove(names.journalDraft.c_str());
        *failedName = names.journalDraft;
        return false;
    }
    if (files.rename(names.journalDraft.c_str(), names.journal.c_str()) != 0) {
        files.remove(names.journalDraft.c_str());
        *failedName = names.journal;
        return false;
    }
    // Without this flush a power cut could lose the journal's name while later renames survive,
    // and nothing would then say how to finish them.
    if (files.flushDirectory(names.journal.c_str()) != 0) {
        *failedName = names.journal;
        return false;
    }
    return true;
}

// Once every rename is made (and their directories flushed) the journal
// becomes the backup record. The record's own flush is not waited on: if
// it is lost the journal comes back, and the next run finds every rename
// made.
bool KeepAsBackupRecord(const PairNames& names, const MoveFiles& files, std::string* failedName) {
    // This one rename both ends the pending state and puts the new record in place of the earlier
    // one, so there is no moment with the moves made and neither of the two present.
    if (files.replace(names.journal.c_str(), names.backupRecord.c_str()) != 0) {
        *failedName = names.backupRecord;
        return false;
    }
    files.flushDirectory(names.backupRecord.c_str());
    return true;
}

// The role texts are more than labels: this prefix decides which files StartStandsWhole passes
// over, so rewording a role can change what happens to a stopped journal.
bool IsNewRole(const std::string& role) {
    return role.compare(0, 4, "new ") == 0;
}

// A stopped journal whose renames had not begun, and whose starting files
// other than the new ones still stand as they stood: it can be given up.
bool StartStandsWhole(const MoveJournal& journal, const MoveFiles& files) {
    for (const auto& [name, mark] : journal.start) {
        // In a rotation and in a restore alike this leaves just the client pair to check. The
        // restore gives its backup files "new" roles, so they are passed over too.
        if (mark.kind != FileMark::kPresent || IsNewRole(mark.role)) continue;
        FileMark actual;
        // A file that is absent or cannot be read counts as not standing, so the journal is kept.
        if (MarkOf(files, name, &actual) != host::kFilePresent || actual.size != mark.size ||
            actual.crc != mark.crc)
            return false;
    }
    return true;
}

std::string Describe(const MoveJournal& journal, const MoveFiles& files) {
    std::string text;
    for (const auto& [name, start] : journal.start) {
        if (start.kind != FileMark::kPresent) continue;
        std::string where;
        // A file is looked for by content under the names the journal starts from, because a
        // rename may have moved it. After the first move of a rotation, the old client index is
        // reported under the CLIENT.BK1 name. If two names hold the same content, the later one in
        // the list is given.
        for (const auto& [other, unused] : journal.start) {
            (void)unused;
            FileMark actual;
            if (MarkOf(files, other, &actual) == host::kFilePresent && actual.size == start.size &&
                actual.crc == start.crc)
                where = other;
        }
        text += "the " + start.role + " " +
                (where.empty() ? std::string("is not found") : "is " + where) + "\n";
    }
    return text;
}

}  // namespace

std::string DataPathText() {
    // The length is bounded by the array, so a path that fills it without a zero byte is not read
    // past its end.
    return std::string(Config.DataPath, strnlen(Config.DataPath, sizeof Config.DataPath));
}

// The pair, journal and record names share the data path, so their renames stay in one directory.
// The two log names are taken as they are, and are renamed only to each other.
void MakePairNames(PairNames* names) {
    names->clientIndex = InData("CLIENT.DB1");
    names->clientData = InData("CLIENT.DB2");
    names->newIndex = InData("CTEMP.DB1");
    names->newData = InData("CTEMP.DB2");
    names->backupIndex = InData("CLIENT.BK1");
    names->backupData = InData("CLIENT.BK2");
    names->journal = InData("CLIENT.JNL");
    names->journalDraft = InData("CLIENT.JNT");
    names->backupRecord = InData("CLIENT.BKR");
    names->log = kLogName;
    names->newLog = kNewLogName;
}

int RotatePair(const PairNames& names, const MoveFiles& files, std::string* failedName) {
    MoveJournal journal;
    journal.kind = kRotateKind;
    FileMark oldIndex, oldData, newIndex, newData, newLog;
    // The tests stop at the first file that fails, which is the one named to the caller. Nothing
    // has been written by then, so the run can simply end.
    if (!MarkPresent(files, names.clientIndex, "old client index", &oldIndex, failedName) ||
        !MarkPresent(files, names.clientData, "old client data", &oldData, failedName) ||
        !MarkPresent(files, names.newIndex, "new client index", &newIndex, failedName) ||
        !MarkPresent(files, names.newData, "new client data", &newData, failedName) ||
        !MarkPresent(files, names.newLog, "new log", &newLog, failedName))
        return kRotationNotStarted;
    journal.start = {
        {names.clientIndex, oldIndex},
        {names.clientData, oldData},
        {names.backupIndex, AnyMark("earlier backup index")},
        {names.backupData, AnyMark("earlier backup data")},
        {names.newIndex, newIndex},
        {names.newData, newData},
        {names.newLog, newLog},
        {names.log, AnyMark("previous log")},
    };
    // The order frees a name before it is needed. With index A in CLIENT.DB1 and B in CTEMP.DB1,
    // the first move puts A in CLIENT.BK1 and the third puts B in CLIENT.DB1. The flag is true
    // where the target may still hold a file (an earlier backup, the previous log) and false where
    // an earlier move has emptied it.
    journal.moves = {
        {true, names.clientIndex, names.backupIndex},
        {true, names.clientData, names.backupData},
        {false, names.newIndex, names.clientIndex},
        {false, names.newData, names.clientData},
        {true, names.newLog, names.log},
    };
    if (!WriteJournal(names, journal, files, failedName)) {
        // Without its journal whole on the disk no rename may be made; a
        // journal that took its name but could not be made durable is
        // given up again.
        long long size = 0;
        uint32_t crc = 0;
        if (files.checksum(names.journal.c_str(), &size, &crc) == host::kFileAbsent ||
            files.remove(names.journal.c_str()) == 0)
            return kRotationNotStarted;
        // The journal may still stand under its name, so a later run has to look at it; "not
        // started" would promise that nothing is left.
        return kRotationStopped;
    }
    MovePosition start;
    if (CompleteMoves(journal, start, files, failedName) != kMovesDone) return kRotationStopped;
    // Every rename is made by now, but the journal still waits, so this too is a stop that
    // FinishPendingMoves completes.
    if (!KeepAsBackupRecord(names, files, failedName)) return kRotationStopped;
    return kRotated;
}

PendingReport FinishPendingMoves(const PairNames& names, const MoveFiles& files) {
    PendingReport report;
    // A draft that never took the journal's name: no rename was made on it.
    long long size = 0;
    uint32_t crc = 0;
    // Both the draft and the journal are probed before anything is removed, so an unreadable file
    // ends the call with the disk as it was.
    const int draft = files.checksum(names.journalDraft.c_str(), &size, &crc);
    if (draft == host::kFileProbeError) {
        report.result = kPendingUnreadable;
        report.failedName = names.journalDraft;
        report.error = files.lastError();
        return report;
    }
    std::string bytes;
    const int found = files.readWhole(names.journal.c_str(), &bytes);
    if (found == host::kFileProbeError) {
        report.result = kPendingUnreadable;
        report.failedName = names.journal;
        report.error = files.lastError();
        return report;
    }
    if (draft == host::kFilePresent && files.remove(names.journalDraft.c_str()) != 0) {
        report.result = kPendingFailed;
        report.failedName = names.journalDraft;
        report.error = files.lastError();
        return report;
    }
    // The report goes back with its default result, also when a draft was just removed: that run
    // had not reached a rename.
    if (found == host::kFileAbsent) return report;

    MoveJournal journal;
    // A journal that cannot be parsed is left where it is, since it may be the only trace of
    // renames already made.
    if (!ParseJournal(bytes, &journal)) {
        report.result = kPendingDamaged;
        report.failedName = names.journal;
        return report;
    }
    report.kind = journal.kind;
    const MovePosition position = FindMovePosition(journal, files);
    if (position.result == kMovesUnreadable) {
        report.result = kPendingUnreadable;
        report.failedName = position.failedName;
        report.error = position.error;
        return report;
    }
    if (position.result == kMovesUnexplained) {
        // The files fit no point in the list of moves, for example because a new file was lost
        // before the first rename. If the client pair is still whole under its own names, dropping
        // the journal gives back the database as it was.
        if (StartStandsWhole(journal, files)) {
            if (files.remove(names.journal.c_str()) != 0 ||
                files.flushDirectory(names.journal.c_str()) != 0) {
                report.result = kPendingFailed;
                report.failedName = names.journal;
                report.error = files.lastError();
                return report;
            }
            report.result = kPendingTakenBack;
            return report;
        }
        // Nothing is moved or removed here; the report lists where the contents were found so that
        // a person can decide.
        report.result = kPendingUnexplained;
        report.files = Describe(journal, files);
        return report;
    }
    // Goes on from the position found, so renames already made are not made again. If they all
    // were, what remains is turning the journal into the record.
    if (CompleteMoves(journal, position, files, &report.failedName) != kMovesDone ||
        !KeepAsBackupRecord(names, files, &report.failedName)) {
        report.result = kPendingFailed;
        report.error = files.lastError();
        return report;
    }
    report.result = kPendingCompleted;
    return report;
}

// Builds the plan without changing a file. The order of the tests sets which reason is given: a
// stopped run first, then the record, then unreadable files, then the backup pair, and the client
// pair last.
int CheckRestore(const PairNames& names, const MoveFiles& files, MoveJournal* plan,
                 std::string* failedName) {
    std::string bytes;
    for (const std::string* pending : {&names.journal, &names.journalDraft}) {
        long long size = 0;
        uint32_t crc = 0;
        const int found = files.checksum(pending->c_str(), &size, &crc);
        if (found == host::kFileProbeError) {
            *failedName = *pending;
            return kRestoreUnreadable;
        }
        if (found == host::kFilePresent) {
            *failedName = *pending;
            return kRestorePending;
        }
    }
    const int found = files.readWhole(names.backupRecord.c_str(), &bytes);
    if (found == host::kFileProbeError) {
        *failedName = names.backupRecord;
        return kRestoreUnreadable;
    }
    MoveJournal record;
    if (found == host::kFileAbsent || !ParseJournal(bytes, &record)) {
        *failedName = names.backupRecord;
        return kNoBackup;
    }
    // What the record says the backup pair and the client pair hold.
    const auto kept = StateAfter(record, record.moves.size());
    // The state after the record's last move is what should stand now. After a rotation that is
    // the old index under CLIENT.BK1 and the new one under CLIENT.DB1; after a restore the two are
    // the other way round, which is why a second restore works. Entries 0 and 1 are the backup
    // pair, 2 and 3 the client pair, and the code below relies on that order.
    FileMark expected[4];
    const std::string* wanted[4] = {&names.backupIndex, &names.backupData, &names.clientIndex,
                                    &names.clientData};
    for (int i = 0; i < 4; ++i) {
        bool known = false;
        for (const auto& [name, mark] : kept) {
            if (name == *wanted[i] && mark.kind == FileMark::kPresent) {
                expected[i] = mark;
                known = true;
            }
        }
        if (!known) {
            *failedName = *wanted[i];
            return kNoBackup;
        }
    }
    FileMark actual[4];
    for (int i = 0; i < 4; ++i) {
        if (MarkOf(files, *wanted[i], &actual[i]) == host::kFileProbeError) {
            *failedName = *wanted[i];
            return kRestoreUnreadable;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const bool same = actual[i].kind == FileMark::kPresent &&
                          actual[i].size == expected[i].size && actual[i].crc == expected[i].crc;
        if (same) continue;
        *failedName = *wanted[i];
        // A missing backup file and a changed one get different answers; a client file that is
        // missing counts as changed.
        if (i < 2) return actual[i].kind == FileMark::kAbsent ? kNoBackup : kBackupNotAsKept;
        return kClientPairChanged;
    }
    // The CTEMP names carry the client pair during the swap; leftovers of
    // a failed pass there are only ever a partial copy.
    for (const std::string* temp : {&names.newIndex, &names.newData}) {
        FileMark mark;
        // Tests only that the names can be read. The plan below lists them as absent because
        // RestoreBackup clears them before it writes the journal.
        if (MarkOf(files, *temp, &mark) == host::kFileProbeError) {
            *failedName = *temp;
            return kRestoreUnreadable;
        }
    }
    // Copies the size and checksum just measured and changes the role alone.
    auto roleOf = [](const FileMark& mark, const char* role) {
        FileMark named = mark;
        named.role = role;
        return named;
    };
    plan->kind = kRestoreKind;
    plan->start = {
        {names.clientIndex, roleOf(actual[2], "old client index")},
        {names.clientData, roleOf(actual[3], "old client data")},
        {names.backupIndex, roleOf(actual[0], "new client index")},
        {names.backupData, roleOf(actual[1], "new client data")},
        {names.newIndex, AbsentMark("spare index name")},
        {names.newData, AbsentMark("spare data name")},
    };
    // A swap by way of the spare names. With A in CLIENT.DB1 and B in CLIENT.BK1, A goes to
    // CTEMP.DB1, B to CLIENT.DB1, then A to CLIENT.BK1. No move lands on a name still in use, so
    // both pairs exist whole at each step.
    plan->moves = {
        {false, names.clientIndex, names.newIndex},    {false, names.clientData, names.newData},
        {false, names.backupIndex, names.clientIndex}, {false, names.backupData, names.clientData},
        {false, names.newIndex, names.backupIndex},    {false, names.newData, names.backupData},
    };
    return kRestored;
}

// Expects a plan that CheckRestore filled with the result kRestored, and files that have not
// changed since, because the journal records the sizes and checksums measured there.
int RestoreBackup(const PairNames& names, const MoveJournal& plan, const MoveFiles& files,
                  std::string* failedName) {
    // Leftovers of a failed pass under the CTEMP names go first.
    for (const std::string* temp : {&names.newIndex, &names.newData}) {
        FileMark mark;
        if (MarkOf(files, *temp, &mark) == host::kFileProbeError) {
            *failedName = *temp;
            return kRestoreUnreadable;
        }
        // Done before the journal is written: the plan starts with these names empty, so a stop
        // between the two would otherwise leave files the journal does not describe. A failure
        // here leaves both pairs untouched.
        if (mark.kind == FileMark::kPresent && files.remove(temp->c_str()) != 0) {
            *failedName = *temp;
            return kRestoreFailed;
        }
    }
    if (!WriteJournal(names, plan, files, failedName)) return kRestoreFailed;
    MovePosition start;
    // After a stop here the journal stays, and FinishPendingMoves can carry the swap on from the
    // files it finds.
    if (CompleteMoves(plan, start, files, failedName) != kMovesDone) return kRestoreFailed;
    if (!KeepAsBackupRecord(names, files, failedName)) return kRestoreFailed;
    return kRestored;
}
