// The rotation of the new pair into the client files, the backup pair and
// its restore, and what a run finds of a stopped one.
#include "klendo/rotation.h"

#include <cstdio>
#include <cstring>

#include "klendo/klendo.h"
#include "suite/filechange/held_pair.h"
#include "suite/host/files.h"
#include "suite/host/guardian.h"
#include "suite/runtime/config.h"

using filechange::ChangeFiles;
using filechange::ChangeJournal;
using filechange::ChangePosition;
using filechange::ChangeStep;
using filechange::FileMark;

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

FileMark Named(FileMark mark, const char* role) {
    mark.role = role;
    return mark;
}

// Reads a file the change relies on; false (and the name) when it cannot
// be read or is not there.
bool MarkPresent(const ChangeFiles& files, const std::string& name, const char* role,
                 FileMark* mark, std::string* failedName) {
    mark->role = role;
    if (MarkOf(files, name, mark) != 0 || mark->kind != FileMark::kPresent) {
        *failedName = name;
        return false;
    }
    return true;
}

// to made anew as a copy of from, then read back: it must hold what from
// was known to hold.
bool CopyChecked(const ChangeFiles& files, const std::string& from, const std::string& to,
                 const FileMark& expected, std::string* failedName) {
    FileMark copied;
    if (files.copy(from.c_str(), to.c_str()) != 0 ||
        MarkOf(files, to, &copied) != host::kFilePresent || !SameContent(copied, expected)) {
        *failedName = to;
        return false;
    }
    return true;
}

// Once every step is made (and the directories flushed) the journal
// becomes the backup record. The record's own flush is not waited on: if
// it is lost the journal comes back, and the next run finds every step
// made.
bool KeepAsBackupRecord(const PairNames& names, const ChangeFiles& files, std::string* failedName) {
    if (files.replace(names.journal.c_str(), names.backupRecord.c_str()) != 0) {
        *failedName = names.backupRecord;
        return false;
    }
    (void)files.flushDirectory(names.backupRecord.c_str());  // see above
    return true;
}

// The two plans this program writes, over its own names only.
ChangeJournal RotatePlan(const PairNames& n) {
    ChangeJournal plan;
    plan.kind = kRotateKind;
    plan.start = {
        {n.clientIndex, AnyMark("old client index")},
        {n.clientData, AnyMark("old client data")},
        {n.newBackupIndex, AnyMark("new backup index")},
        {n.newBackupData, AnyMark("new backup data")},
        {n.backupIndex, AnyMark("earlier backup index")},
        {n.backupData, AnyMark("earlier backup data")},
        {n.newIndex, AnyMark("new client index")},
        {n.newData, AnyMark("new client data")},
        {n.newLog, AnyMark("new log")},
        {n.log, AnyMark("previous log")},
        {n.newCounters, AnyMark("new counters")},
        {n.counters, AnyMark("previous counters")},
    };
    plan.steps = {
        {ChangeStep::kReplace, n.newBackupIndex, n.backupIndex},
        {ChangeStep::kReplace, n.newBackupData, n.backupData},
        // The backup pair on the disk before a byte of the client pair is
        // written.
        {ChangeStep::kFlush, n.backupIndex, ""},
        {ChangeStep::kOverwrite, n.newIndex, n.clientIndex},
        {ChangeStep::kOverwrite, n.newData, n.clientData},
        {ChangeStep::kReplace, n.newLog, n.log},
        {ChangeStep::kReplace, n.newCounters, n.counters},
        {ChangeStep::kRemove, n.newIndex, ""},
        {ChangeStep::kRemove, n.newData, ""},
    };
    return plan;
}

ChangeJournal RestorePlan(const PairNames& n) {
    ChangeJournal plan;
    plan.kind = kRestoreKind;
    plan.start = {
        {n.clientIndex, AnyMark("old client index")}, {n.clientData, AnyMark("old client data")},
        {n.backupIndex, AnyMark("new client index")}, {n.backupData, AnyMark("new client data")},
        {n.newIndex, AnyMark("new backup index")},    {n.newData, AnyMark("new backup data")},
    };
    plan.steps = {
        {ChangeStep::kOverwrite, n.backupIndex, n.clientIndex},
        {ChangeStep::kOverwrite, n.backupData, n.clientData},
        {ChangeStep::kReplace, n.newIndex, n.backupIndex},
        {ChangeStep::kReplace, n.newData, n.backupData},
    };
    return plan;
}

// The plans of the version before, which put the new pair in place by
// renames: a journal such a version left when it was stopped is finished
// by this one.
ChangeJournal RenamingRotatePlan(const PairNames& n) {
    ChangeJournal plan;
    plan.kind = kRotateKind;
    plan.start = {
        {n.clientIndex, AnyMark("old client index")},
        {n.clientData, AnyMark("old client data")},
        {n.backupIndex, AnyMark("earlier backup index")},
        {n.backupData, AnyMark("earlier backup data")},
        {n.newIndex, AnyMark("new client index")},
        {n.newData, AnyMark("new client data")},
        {n.newLog, AnyMark("new log")},
        {n.log, AnyMark("previous log")},
    };
    plan.steps = {
        {ChangeStep::kReplace, n.clientIndex, n.backupIndex},
        {ChangeStep::kReplace, n.clientData, n.backupData},
        {ChangeStep::kMove, n.newIndex, n.clientIndex},
        {ChangeStep::kMove, n.newData, n.clientData},
        {ChangeStep::kReplace, n.newLog, n.log},
    };
    return plan;
}

ChangeJournal RenamingRestorePlan(const PairNames& n) {
    ChangeJournal plan;
    plan.kind = kRestoreKind;
    plan.start = {
        {n.clientIndex, AnyMark("old client index")}, {n.clientData, AnyMark("old client data")},
        {n.backupIndex, AnyMark("new client index")}, {n.backupData, AnyMark("new client data")},
        {n.newIndex, AnyMark("spare index name")},    {n.newData, AnyMark("spare data name")},
    };
    plan.steps = {
        {ChangeStep::kMove, n.clientIndex, n.newIndex},
        {ChangeStep::kMove, n.clientData, n.newData},
        {ChangeStep::kMove, n.backupIndex, n.clientIndex},
        {ChangeStep::kMove, n.backupData, n.clientData},
        {ChangeStep::kMove, n.newIndex, n.backupIndex},
        {ChangeStep::kMove, n.newData, n.backupData},
    };
    return plan;
}

// The same names in the same roles and the same steps.
bool SamePlan(const ChangeJournal& journal, const ChangeJournal& own) {
    if (journal.kind != own.kind || journal.start.size() != own.start.size() ||
        journal.steps.size() != own.steps.size())
        return false;
    for (std::size_t i = 0; i < own.start.size(); ++i) {
        if (journal.start[i].first != own.start[i].first ||
            journal.start[i].second.role != own.start[i].second.role)
            return false;
    }
    for (std::size_t i = 0; i < own.steps.size(); ++i) {
        const ChangeStep& a = journal.steps[i];
        const ChangeStep& b = own.steps[i];
        if (a.kind != b.kind || a.from != b.from || a.to != b.to) return false;
    }
    return true;
}

// A journal is obeyed only when it is one of this program's own plans (or
// of the version before): the same kind, the same names in the same roles,
// the same steps. Only what the files held is taken from it.
bool IsOwnPlan(const ChangeJournal& journal, const PairNames& names) {
    for (const ChangeJournal& own : {RotatePlan(names), RestorePlan(names),
                                     RenamingRotatePlan(names), RenamingRestorePlan(names)})
        if (SamePlan(journal, own)) return true;
    return false;
}

// A stopped journal whose steps cannot go on (what they copy from is no
// longer whole): each client file is put back from a file of the journal
// that holds exactly its starting bytes (the backup copy of a rotation, the
// spare copy of a restore), and the journal can be given up. actual is
// what each name held when the position was looked for. False when no such
// file is there, or a step fails (then *failedName is set).
bool TakeBack(const ChangeJournal& journal, const std::vector<FileMark>& actual,
              const ChangeFiles& files, std::string* failedName) {
    // Every source found first, so that nothing is written unless all of
    // the client files can be put back.
    std::vector<std::pair<const std::string*, const std::string*>> puts;  // source, client file
    for (const ChangeStep& step : journal.steps) {
        if (step.kind != ChangeStep::kOverwrite) continue;
        std::size_t at = 0;
        while (journal.start[at].first != step.to) ++at;  // names are checked when parsed
        const FileMark& start = journal.start[at].second;
        if (start.kind != FileMark::kPresent) return false;
        if (SameContent(actual[at], start)) continue;
        const std::string* source = nullptr;
        for (std::size_t i = 0; i < journal.start.size() && source == nullptr; ++i)
            if (i != at && SameContent(actual[i], start)) source = &journal.start[i].first;
        if (source == nullptr) return false;
        puts.emplace_back(source, &step.to);
    }
    for (const auto& [source, client] : puts) {
        if (files.overwrite(source->c_str(), client->c_str()) != 0) {
            *failedName = *client;
            return false;
        }
    }
    return true;
}

// Where each file the journal started from is now, one line each.
std::string Describe(const ChangeJournal& journal, const std::vector<FileMark>& actual) {
    std::string text;
    for (const auto& [name, start] : journal.start) {
        (void)name;
        if (start.kind != FileMark::kPresent) continue;
        std::string where;
        for (std::size_t i = 0; i < journal.start.size(); ++i) {
            if (!SameContent(actual[i], start)) continue;
            const std::string& other = journal.start[i].first;
            where = where.empty() ? other : where + " and " + other;
        }
        text += "the " + start.role + " " +
                (where.empty() ? std::string("is not found") : "is " + where) + "\n";
    }
    return text;
}

// The guardian of this run's change, and what it needs to finish one.
host::Guardian guardian;
const PairNames* guardedNames = nullptr;

bool FinishInGuardian() {
    if (guardedNames == nullptr) return true;
    const PendingReport report =
        FinishPendingMoves(*guardedNames, filechange::HostChangeFiles(), false);
    return report.result == kNothingPending || report.result == kPendingCompleted ||
           report.result == kPendingTakenBack;
}

}  // namespace

std::string DataPathText() {
    // The length is bounded by the array, so a path that fills it without a zero byte is not read
    // past its end.
    return std::string(Config.DataPath, strnlen(Config.DataPath, sizeof Config.DataPath));
}

void MakePairNames(PairNames* names) {
    names->clientIndex = InData("CLIENT.DB1");
    names->clientData = InData("CLIENT.DB2");
    names->newIndex = InData("CTEMP.DB1");
    names->newData = InData("CTEMP.DB2");
    names->backupIndex = InData("CLIENT.BK1");
    names->backupData = InData("CLIENT.BK2");
    names->newBackupIndex = InData("CTEMP.BK1");
    names->newBackupData = InData("CTEMP.BK2");
    names->counters = InData(kCounterName);
    names->newCounters = InData(kNewCounterName);
    names->journal = InData("CLIENT.JNL");
    names->journalDraft = InData("CLIENT.JNT");
    names->backupRecord = InData("CLIENT.BKR");
    names->log = kLogName;
    names->newLog = kNewLogName;
}

bool StartChangeGuardian(const PairNames& names) {
    guardedNames = &names;
    return host::StartGuardian(FinishInGuardian, &guardian) == 0;
}

void DismissChangeGuardian() {
    (void)host::DismissGuardian(&guardian);  // one that had ended has nothing left to do
    guardedNames = nullptr;
}

void HandChangeToGuardian() {
    host::HandOverToGuardian(&guardian);
}

int RotatePair(const PairNames& names, const ChangeFiles& files, std::string* failedName) {
    ChangeJournal journal = RotatePlan(names);
    // What the files the plan relies on hold, in the plan's order; the
    // backup copies are copies of the client files.
    const std::string* relied[] = {&names.clientIndex,
                                   &names.clientData,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   &names.newIndex,
                                   &names.newData,
                                   &names.newLog,
                                   nullptr,
                                   &names.newCounters,
                                   nullptr};
    for (std::size_t i = 0; i < journal.start.size(); ++i) {
        if (relied[i] == nullptr) continue;
        FileMark& mark = journal.start[i].second;
        const std::string role = mark.role;
        if (!MarkPresent(files, *relied[i], role.c_str(), &mark, failedName))
            return kRotationNotStarted;
    }
    // Whole copies of the client pair, checked, on the disk under the
    // backup copies' own names before anything changes: until the journal
    // is placed the client pair and the earlier backup pair are untouched.
    journal.start[2].second = Named(journal.start[0].second, "new backup index");
    journal.start[3].second = Named(journal.start[1].second, "new backup data");
    if (!CopyChecked(files, names.clientIndex, names.newBackupIndex, journal.start[2].second,
                     failedName) ||
        !CopyChecked(files, names.clientData, names.newBackupData, journal.start[3].second,
                     failedName) ||
        files.flushDirectory(names.newBackupIndex.c_str()) != 0) {
        if (failedName->empty()) *failedName = names.newBackupIndex;
        return kRotationNotStarted;
    }
    const int placed =
        filechange::PlaceJournal(names.journalDraft, names.journal, journal, files, failedName);
    // Without its journal whole on the disk no step may be made; a journal
    // that took its name but could not be made durable is given up again.
    if (placed == filechange::kJournalNotPlaced) return kRotationNotStarted;
    if (placed == filechange::kJournalNotFlushed)
        return files.remove(names.journal.c_str()) == 0 ? kRotationNotStarted : kRotationStopped;
    ChangePosition start;
    if (CompleteChange(journal, start, files, failedName) != filechange::kChangeDone)
        return kRotationStopped;
    if (!KeepAsBackupRecord(names, files, failedName)) return kRotationStopped;
    return kRotated;
}

PendingReport FinishPendingMoves(const PairNames& names, const ChangeFiles& files, bool locks) {
    PendingReport report;
    // A draft that never took the journal's name: no step was made on it.
    long long size = 0;
    uint32_t crc = 0;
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
    if (found == host::kFileAbsent) return report;

    ChangeJournal journal;
    if (!ParseJournal(bytes, &journal)) {
        report.result = kPendingDamaged;
        report.failedName = names.journal;
        return report;
    }
    report.kind = journal.kind;
    if (!IsOwnPlan(journal, names)) {
        report.result = kPendingForeign;
        report.failedName = names.journal;
        return report;
    }
    // The client files are written in place: held, as for the run that
    // wrote the journal, so that no workstation meets them half written.
    // (A journal of the version before renames only, and names the client
    // files while they may be absent.)
    bool inPlace = false;
    for (const ChangeStep& step : journal.steps)
        inPlace = inPlace || step.kind == ChangeStep::kOverwrite;
    filechange::HeldPair pair;
    const bool holdNow = inPlace && filechange::HeldHandle(names.clientIndex) < 0;
    if (holdNow) {
        if (filechange::HoldPairByName(names.clientIndex, names.clientData, locks, &pair,
                                       &report.failedName) != filechange::kPairHeld) {
            report.result = kPendingUnreadable;
            report.error = files.lastError();
            return report;
        }
        filechange::HoldForOverwrite(names.clientIndex, pair.index);
        filechange::HoldForOverwrite(names.clientData, pair.data);
    }
    auto done = [&](int result) {
        if (holdNow) {
            filechange::ForgetHeldFiles();
            filechange::LetGoPair(&pair);
        }
        report.result = result;
        return report;
    };
    const ChangePosition position = FindChangePosition(journal, files);
    if (position.result == filechange::kChangeUnreadable) {
        report.failedName = position.failedName;
        report.error = position.error;
        return done(kPendingUnreadable);
    }
    if (position.result == filechange::kChangeUnexplained) {
        // What the steps copy from is gone or changed: the client files
        // go back to their starting bytes when a whole copy of them is
        // there, and the journal is given up.
        if (TakeBack(journal, position.actual, files, &report.failedName)) {
            if (files.remove(names.journal.c_str()) != 0 ||
                files.flushDirectory(names.journal.c_str()) != 0) {
                report.failedName = names.journal;
                report.error = files.lastError();
                return done(kPendingFailed);
            }
            return done(kPendingTakenBack);
        }
        if (!report.failedName.empty()) {
            report.error = files.lastError();
            return done(kPendingFailed);
        }
        report.files = Describe(journal, position.actual);
        return done(kPendingUnexplained);
    }
    if (CompleteChange(journal, position, files, &report.failedName) != filechange::kChangeDone ||
        !KeepAsBackupRecord(names, files, &report.failedName)) {
        report.error = files.lastError();
        return done(kPendingFailed);
    }
    return done(kPendingCompleted);
}

int CheckRestore(const PairNames& names, const ChangeFiles& files, ChangeJournal* plan,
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
    ChangeJournal record;
    if (found == host::kFileAbsent || !ParseJournal(bytes, &record)) {
        *failedName = names.backupRecord;
        return kNoBackup;
    }
    // What the record says the backup pair and the client pair hold.
    const std::string* wanted[4] = {&names.backupIndex, &names.backupData, &names.clientIndex,
                                    &names.clientData};
    FileMark expected[4];
    for (int i = 0; i < 4; ++i) {
        if (!filechange::MarkAfter(record, record.steps.size(), *wanted[i], &expected[i]) ||
            expected[i].kind != FileMark::kPresent) {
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
        if (SameContent(actual[i], expected[i])) continue;
        *failedName = *wanted[i];
        if (i < 2) return actual[i].kind == FileMark::kAbsent ? kNoBackup : kBackupNotAsKept;
        return kClientPairChanged;
    }
    *plan = RestorePlan(names);
    plan->start[0].second = Named(actual[2], "old client index");
    plan->start[1].second = Named(actual[3], "old client data");
    plan->start[2].second = Named(actual[0], "new client index");
    plan->start[3].second = Named(actual[1], "new client data");
    // The spare copies of the client pair, made by RestoreBackup.
    plan->start[4].second = Named(actual[2], "new backup index");
    plan->start[5].second = Named(actual[3], "new backup data");
    return kRestored;
}

int RestoreBackup(const PairNames& names, const ChangeJournal& plan, const ChangeFiles& files,
                  std::string* failedName) {
    // Nothing may have changed since the check (the pair has been held).
    for (std::size_t i = 0; i < 4; ++i) {
        FileMark now;
        const int found = MarkOf(files, plan.start[i].first, &now);
        if (found == host::kFileProbeError) {
            *failedName = plan.start[i].first;
            return kRestoreUnreadable;
        }
        if (!SameContent(now, plan.start[i].second)) {
            *failedName = plan.start[i].first;
            return i < 2 ? kClientPairChanged : kBackupNotAsKept;
        }
    }
    // The present client pair as whole, checked copies under the CTEMP
    // names: they become the backup pair. A leftover there of a failed
    // pass is given up (CreateNewFile refuses anything but a plain file).
    if (!CopyChecked(files, names.clientIndex, names.newIndex, plan.start[4].second, failedName) ||
        !CopyChecked(files, names.clientData, names.newData, plan.start[5].second, failedName))
        return kRestoreFailed;
    const int placed =
        filechange::PlaceJournal(names.journalDraft, names.journal, plan, files, failedName);
    if (placed == filechange::kJournalNotPlaced) return kRestoreFailed;
    if (placed == filechange::kJournalNotFlushed)
        return files.remove(names.journal.c_str()) == 0 ? kRestoreFailed : kRestoreStopped;
    ChangePosition start;
    if (CompleteChange(plan, start, files, failedName) != filechange::kChangeDone)
        return kRestoreStopped;
    if (!KeepAsBackupRecord(names, files, failedName)) return kRestoreStopped;
    return kRestored;
}
