// The reorganisation run from start-up to hand-back.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/rotation.h"
#include "klendo/run_steps.h"
#include "klendo/screens.h"
#include "klendo/session.h"
#include "suite/filechange/held_pair.h"
#include "suite/host/files.h"
#include "suite/host/mounts.h"
#include "suite/host/settings.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/screen/screen.h"
#include "suite/store/check.h"
#include "suite/store/store.h"

namespace {

constexpr int kClientSlot = 0;
constexpr int kNewSlot = 1;

// Room asked for beyond the size of the client pair: the log, DB.DAT and
// the blank third lines that converted history blocks gain.
constexpr uint32_t kSpareBytes = 64 * 1024;

// Sizes of the client pair, found by the checks before the run changes
// anything; shown when the disk is too full.
uint32_t PairBytes = 0;

// The selected set names DataPath + base with the record extensions.
void NameSet(const char* base) {
    std::snprintf(SelectedSet.BaseName, sizeof SelectedSet.BaseName, "%.*s%s",
                  static_cast<int>(sizeof Config.DataPath), Config.DataPath, base);
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
}

int Fault(int fault) {
    RunFault = fault;
    return fault;
}

// What the messages name when a file fails: the file and the system's
// reason.
std::string FailedName;
int FailedError = 0;
// What to do about a configuration that cannot be used.
std::string ConfigProblem;

// DataPath as CCONF.DAT gives it, and the host directory it stands for.
std::string DataDirectoryShown() {
    const std::string dos = DataPathText();
    std::string hostPath;
    if (!host::ShownHostPath(dos.c_str(), &hostPath)) return dos + " (its drive has no mapping)";
    return dos == hostPath || dos.empty() ? hostPath : dos + " (" + hostPath + ")";
}

// The data directory DataPath names is there, a directory that can be
// looked into. 0, or the fault with the reason in FailedName / FailedError.
int CheckDataDirectory() {
    if (Config.DataPath[0] == '\0') return kRunOk;
    const std::string dos = DataPathText();
    std::string hostPath;
    if (!host::ShownHostPath(dos.c_str(), &hostPath)) {
        FailedName = dos;
        FailedError = ENXIO;
        return kFaultDataDirectory;
    }
    host::FileFacts facts;
    const int found = host::ProbeFile(dos.c_str(), &facts);
    if (found == host::kFilePresent && facts.directory) return kRunOk;
    FailedName = hostPath;
    FailedError = found == host::kFilePresent ? ENOTDIR : host::LastError();
    return kFaultDataDirectory;
}

int FaultAt(int fault, const std::string& name, int error) {
    FailedName = name;
    FailedError = error;
    return Fault(fault);
}

// The system's reason for a failed file operation, in a few words.
std::string Reason(int error) {
    if (error == host::kNotRegularFile) return "not a plain file (a FIFO or device)";
    if (error == ENXIO) return "its drive has no host directory (set drive.<letter> in suite.ini)";
    if (error == 0) return "";
    return std::strerror(error);
}

// Both client files open for reading and writing, as every store operation
// opens them, and the index file holds its directory and header. Also the
// lock file, when this terminal takes locks.
bool ClientPairUsable(const PairNames& names) {
    FailedName.clear();
    FailedError = 0;
    const int index =
        host::OpenFile(names.clientIndex.c_str(), host::kFileReadWrite, host::kFileRaw);
    if (index < 0) {
        FailedName = names.clientIndex;
        FailedError = host::LastError();
    }
    const int data = host::OpenFile(names.clientData.c_str(), host::kFileReadWrite, host::kFileRaw);
    if (data < 0 && index >= 0) {
        FailedName = names.clientData;
        FailedError = host::LastError();
    }
    const long indexSize = index >= 0 ? host::FileSize(index) : -1;
    const long dataSize = data >= 0 ? host::FileSize(data) : -1;
    // Opened to prove they can be written; nothing was written through them.
    if (index >= 0) (void)host::CloseFile(index);
    if (data >= 0) (void)host::CloseFile(data);
    if (index >= 0 && indexSize < kNewIndexFileSize) FailedName = names.clientIndex;
    if (indexSize < kNewIndexFileSize || dataSize < 0) return false;
    const unsigned long total = static_cast<unsigned long>(indexSize) + dataSize;
    PairBytes = total > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    if (TerminalNumber()[0] != '0') {
        char lock[sizeof Config.DataPath + 8];
        std::snprintf(lock, sizeof lock, "%.*sDB.LOK", static_cast<int>(sizeof Config.DataPath),
                      Config.DataPath);
        host::FileFacts facts;
        const int found = host::ProbeFile(lock, &facts);
        if (found != host::kFilePresent || !facts.regular) {
            FailedName = lock;
            FailedError = found == host::kFilePresent ? host::kNotRegularFile : host::LastError();
            return false;
        }
    }
    return true;
}

// The drive of DataPath (1 for A: ...), 0 for the current drive.
int DataDrive() {
    const char* p = Config.DataPath;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
        return std::toupper(static_cast<unsigned char>(p[0])) - 'A' + 1;
    return 0;
}

// Room for the new pair and the backup copies beside the client pair and
// the earlier backup pair (given up only once the copies are in place).
uint64_t RoomNeeded() {
    return 2 * static_cast<uint64_t>(PairBytes) + kSpareBytes;
}

bool RoomForCopy() {
    FreeDiskSpace(DataDrive());
    return FreeBytes >= RoomNeeded();
}

// The store's full check of the pair of a slot, through the files the slot
// holds when the run holds them, so that it sees the pair under the run's
// locks. Notes (forms the suite's programs write themselves) are not
// damage. Fills the first damage message. With beforePass, the texts of
// the records the pass reads (their space-run codes, and where each ends)
// are left to the pass's own reading of them (a bad one ends its read as
// damage, and the run then checks the pair whole for the message, see
// CheckAndReorganise): the texts are most of what a check looks at, and
// the pass reads every one of them anyway.
// Damage found without the texts is looked at again whole, so its first
// message is the whole check's.
int CheckSlot(int slot, long* liveRecords, bool beforePass = false) {
    SelectRecordSet(slot);
    PairCheck check;
    int result =
        beforePass ? CheckRecordPairBeforeReading(&check, kSkippedKey) : CheckRecordPair(&check);
    if (beforePass && result == kPairDamaged) result = CheckRecordPair(&check);
    SaveRecordSet(slot);
    *liveRecords = check.liveRecords;
    FailedName = check.damage.empty() ? std::string() : check.damage.front();
    return result;
}

// After a failed pass: the CTEMP files and the pass's log go; the client
// pair has not been touched.
void DiscardNewPair(const PairNames& names) {
    AbandonDeletedLog();
    // Scratch files of this run, some never made; one that stays is a
    // leftover the next run removes before it starts.
    (void)host::DeleteFile(names.newLog.c_str());
    for (const std::string* name : names.Scratch()) (void)host::DeleteFile(name->c_str());
}

// Removes a leftover file; a failed look-up is an error, not absence.
bool RemoveLeftover(const std::string& name) {
    const int found = host::ProbeFile(name.c_str(), nullptr);
    if (found == host::kFileAbsent) return true;
    if (found == host::kFilePresent && host::DeleteFile(name.c_str()) == 0) return true;
    FaultAt(kFaultUnreadable, name, host::LastError());
    return false;
}

// Whether the pass holds both sets from its first operation until the
// rotation is complete (the normal way), or opens, locks and closes around
// every operation (klendo.pass = per-operation, kept for comparing the
// two).
bool PassHoldsSets() {
    return host::Setting("klendo.pass") != "per-operation";
}

// The set of a slot gives up its files and its locks; nothing is written
// to it (the new set has had its closing date written already, the client
// set never gets one).
void LetGo(int slot) {
    SelectRecordSet(slot);
    ReleaseRecordSet();
    SelectedSet.Open = 0;
    SaveRecordSet(slot);
}

// The sizes and checksums of pair files the run has read through while it
// held them, taken from the blocks it held: the rotation's journal records
// these instead of reading the files once more. Only for the one rotation
// right after (the names change with it); a name not here is read.
struct KnownChecksum {
    std::string name;
    long long size = 0;
    uint32_t crc = 0;
};
std::vector<KnownChecksum> knownChecksums;

int KnownOrHostChecksum(const char* dosPath, long long* size, uint32_t* crc) {
    for (const KnownChecksum& known : knownChecksums) {
        if (known.name != dosPath) continue;
        *size = known.size;
        *crc = known.crc;
        return host::kFilePresent;
    }
    return host::FileChecksum(dosPath, size, crc);
}

// For a pair the run is done reading: keeps its checksums, from the
// blocks the slot holds (nothing when it holds none, as in the pass per
// operation, or they are not all as in the files), then lets those blocks
// go (the files and locks stay held).
void GiveUpHeldBlocks(int slot, const std::string& index, const std::string& data) {
    SelectRecordSet(slot);
    KnownChecksum i{index}, d{data};
    if (HeldPairChecksums(&i.size, &i.crc, &d.size, &d.crc) == kStoreOk) {
        knownChecksums.push_back(i);
        knownChecksums.push_back(d);
    }
    DropHeldBlocks();
    SaveRecordSet(slot);
}

// The new set's closing date is written into its header and every block
// it holds is written through to the files; a held set keeps its files and
// locks.
uint16_t CloseNewSet(bool held) {
    SelectRecordSet(kNewSlot);
    if (held) {
        CloseRecordSetHeld();
        if (SelectedSet.StoreStatus == kStoreOk) FlushRecordSet();
    } else {
        CloseRecordSet();
    }
    const uint16_t status = SelectedSet.StoreStatus;
    SaveRecordSet(kNewSlot);
    return status;
}

// The rotation, beside its guardian. The new bytes go into the client
// files through the handles that hold their locks: the held client set's,
// or, in the pass per operation, a holding of the pair taken now as a
// workstation takes it. A rotation stopped part way is handed to the
// guardian, which finishes it before the locks go.
int PlaceNewPair(const PairNames& names, bool held, std::string* failed, int* error) {
    filechange::HeldPair pair;
    if (held) {
        SelectRecordSet(kClientSlot);
        pair.index = SelectedSet.IndexFile;
        pair.data = SelectedSet.DataFile;
        SaveRecordSet(kClientSlot);
    } else if (filechange::HoldPairByName(names.clientIndex, names.clientData,
                                          TerminalNumber()[0] != '0', &pair,
                                          failed) != filechange::kPairHeld) {
        *error = host::LastError();
        return kRotationNotStarted;
    }
    filechange::HoldForOverwrite(names.clientIndex, pair.index);
    filechange::HoldForOverwrite(names.clientData, pair.data);
    filechange::ChangeFiles files = filechange::HostChangeFiles();
    files.checksum = KnownOrHostChecksum;
    int rotated = kRotationNotStarted;
    if (!StartChangeGuardian(names)) {
        *failed = "the guardian process";
        *error = host::LastError();
    } else {
        rotated = RotatePair(names, files, failed);
        *error = host::LastError();
        if (rotated == kRotationStopped)
            HandChangeToGuardian();
        else
            DismissChangeGuardian();
    }
    filechange::ForgetHeldFiles();
    if (!held) filechange::LetGoPair(&pair);
    return rotated;
}

// From the full check of the client pair to the rotation. With held, both
// sets keep their files and byte-0 locks from their first operation on
// (the client set's is the check): on a terminal that locks, no
// workstation can change the client pair from the check until the rotation
// has made it the backup pair, so the pass copies exactly the pair the
// check found sound and no change can go into a pair the rotation then
// puts away. A workstation that asks meanwhile waits for the locks and then
// works on the new pair (the store opens the names again when the files it
// waited on have been renamed). *started is set once the pass's log and the
// new pair may exist; the caller lets both sets go and, after a failure
// from then on, discards the new pair.
int CheckAndReorganise(const PairNames& names, bool held, bool* started) {
    NameSet("CLIENT");
    OpenRecordSet(kClientSlot);
    if (SelectedSet.StoreStatus != kStoreOk) return Fault(kFaultClientPair);
    SelectedSet.KeepOpen = held ? 1 : 0;
    SaveRecordSet(kClientSlot);
    long clientRecords = 0;
    const int checked = CheckSlot(kClientSlot, &clientRecords, true);
    if (checked == kPairUnreadable) return Fault(kFaultClientPair);
    if (checked != kPairSound) return Fault(kFaultDamaged);
    if (!RoomForCopy()) return Fault(kFaultNoRoom);

    // Leftovers of an interrupted pass or of a rotation stopped before its
    // journal.
    for (const std::string* name : names.Scratch())
        if (!RemoveLeftover(*name)) return RunFault;
    if (OpenDeletedLog() != 0) return FaultAt(kFaultLog, names.newLog, host::LastError());
    *started = true;

    // The new set starts from the client set's state, so that the new pair
    // gets its HeaderText; it holds no file yet.
    SelectRecordSet(kClientSlot);
    SelectedSet.KeepOpen = 0;
    SelectedSet.FilesOpen = 0;
    SelectedSet.IndexFile = SelectedSet.DataFile = -1;
    NameSet("CTEMP");
    StoreWriteFailed = 0;
    if (CreateRecordFiles() != kStoreOk) return Fault(kFaultNewPair);
    OpenRecordSet(kNewSlot);
    if (SelectedSet.StoreStatus != kStoreOk) return Fault(kFaultNewPair);
    SelectedSet.KeepOpen = held ? 1 : 0;
    SaveRecordSet(kNewSlot);

    PurgeClients();
    const uint16_t clientStatus = SelectedSet.StoreStatus;
    SaveRecordSet(kClientSlot);  // the pass ends on the client set
    // A client record the pass could not read because it is damaged (a
    // space-run code without its digits, a text without an end mark or
    // whose end block links on, which the check before left to the pass):
    // the pair is checked whole, and refused as a damaged pair
    // with the check's first message, as a check before the pass would
    // have refused it. The new pair and the log go (the caller discards
    // them); the client pair has not been touched.
    if (RunFault == kFaultStore && clientStatus == kStoreDamaged) {
        long ignored = 0;
        if (CheckSlot(kClientSlot, &ignored) == kPairDamaged) return Fault(kFaultDamaged);
    }
    if (RunFault != kRunOk) return RunFault;
    // The client pair is not read again: its checksums for the journal are
    // taken from the blocks held, which then give way to the new pair's.
    knownChecksums.clear();
    GiveUpHeldBlocks(kClientSlot, names.clientIndex, names.clientData);

    // The new pair is closed and written through to the disk.
    if (CloseNewSet(held) != kStoreOk || StoreWriteFailed != 0) return Fault(kFaultNewPair);
    for (const std::string* name : {&names.newIndex, &names.newData}) {
        const int handle = host::OpenFile(name->c_str(), host::kFileReadWrite, host::kFileRaw);
        bool flushed = handle >= 0 && host::FlushFile(handle) == 0;
        const int error = host::LastError();
        if (handle >= 0 && host::CloseFile(handle) != 0) flushed = false;
        if (!flushed) return FaultAt(kFaultNotPlaced, *name, error);
    }
    // The new pair must be sound and hold every record the pass added.
    long newRecords = -1;
    if (CheckSlot(kNewSlot, &newRecords) != kPairSound) return Fault(kFaultNewPairUnsound);
    if (newRecords != AddedCount) {
        FailedName = "it holds " + std::to_string(newRecords) + " records, the pass added " +
                     std::to_string(AddedCount);
        return Fault(kFaultNewPairUnsound);
    }

    // Nothing of the new pair is read again through the set: its checksums
    // are taken from the blocks its check read from the files.
    GiveUpHeldBlocks(kNewSlot, names.newIndex, names.newData);
    // The counters of the new pair, put in place by the rotation with it.
    if (WriteCounterFile(kNewCounterName) != 0)
        return FaultAt(kFaultNotPlaced, names.newCounters, host::LastError());

    std::string failed;
    int error = 0;
    const int rotated = PlaceNewPair(names, held, &failed, &error);
    knownChecksums.clear();
    if (rotated == kRotationNotStarted) return FaultAt(kFaultNotPlaced, failed, error);
    if (rotated == kRotationStopped) return FaultAt(kFaultRotation, failed, error);
    return kRunOk;
}

}  // namespace

int ReorganiseDatabase() {
    RunFault = kRunOk;
    host::ClearLostAccess();
    PairNames names;
    MakePairNames(&names);
    if (!ClientPairUsable(names)) return Fault(kFaultClientPair);

    // From the check on, the client pair is read without mending (a reader
    // mends an entry past its chain's end), so that a run that fails or is
    // refused leaves the pair byte for byte as it was.
    const int mend = MendOnRead;
    MendOnRead = 0;
    bool started = false;
    const int fault = CheckAndReorganise(names, PassHoldsSets(), &started);
    // Whatever the outcome, neither set keeps a file or a lock: nothing of
    // the pair may pass into the program started next. The client set is
    // let go without writing its closing date: nothing of the client pair
    // is ever written, so a failed run leaves it byte for byte as it was,
    // and after the rotation the backup pair is the client pair exactly as
    // it stood before the run.
    LetGo(kNewSlot);
    LetGo(kClientSlot);
    MendOnRead = mend;
    if (started && fault != kRunOk && fault != kFaultRotation) DiscardNewPair(names);
    // Once the file system has lost its server, the files or the locks, the
    // failure the run stopped at is only the first of many, whatever fault
    // it showed as: the office is told that the connection was lost.
    const int lost = host::LostAccessError();
    if (fault == kRunOk || lost == 0) return fault;
    FailedError = lost;
    return Fault(fault == kFaultRotation ? kFaultConnectionLostRotating : kFaultConnectionLost);
}

namespace {

// Text cut into lines of the failure box's width, at blanks where it can.
void AddWrapped(std::vector<std::string>* lines, const std::string& text) {
    constexpr std::size_t kWidth = 56;
    std::size_t pos = 0;
    while (text.size() - pos > kWidth) {
        std::size_t cut = text.rfind(' ', pos + kWidth);
        if (cut == std::string::npos || cut <= pos) cut = pos + kWidth;
        lines->push_back(text.substr(pos, cut - pos));
        pos = cut;
        while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    lines->push_back(text.substr(pos));
}

void ShowLines(std::vector<std::string> lines) {
    lines.push_back("");
    lines.push_back("Press any key to continue.");
    std::vector<const char*> text;
    for (const auto& line : lines) text.push_back(line.c_str());
    text.push_back(nullptr);
    ShowFailure(text.data());
}

// "NAME: reason." for the file that failed, when there is one.
std::string FailedFile() {
    if (FailedName.empty()) return "";
    const std::string reason = Reason(FailedError);
    return FailedName + (reason.empty() ? "" : ": " + reason) + ".";
}

}  // namespace

void ShowFaultMessage(int fault) {
    char room[64] = "";
    std::snprintf(room, sizeof room, "%lu bytes are needed, %lu are free.",
                  static_cast<unsigned long>(RoomNeeded()), static_cast<unsigned long>(FreeBytes));
    const std::string unchanged = "The client database has not been changed.";
    std::vector<std::string> lines;
    switch (fault) {
        case kFaultClientPair:
            lines = {"The client database CLIENT.DB1 / CLIENT.DB2 cannot be",
                     "opened: it is missing, cannot be read and written, or",
                     "is locked. Nothing has been changed."};
            if (!FailedName.empty()) AddWrapped(&lines, FailedFile());
            break;
        case kFaultDamaged:
            lines = {"The client database CLIENT.DB1 / CLIENT.DB2 is damaged:"};
            AddWrapped(&lines, FailedName);
            AddWrapped(&lines,
                       "Run recordtool check on it for the whole list. Nothing has been "
                       "changed; restore the database from the security copy, or ask "
                       "Support Line.");
            break;
        case kFaultNoRoom:
            lines = {"There is not enough free disk space for the new copy",
                     "and the backup copy of the client database:", room,
                     "Nothing has been changed."};
            break;
        case kFaultLog:
            lines = {"The log DELETED.TXT could not be created or written.", unchanged};
            if (!FailedName.empty()) AddWrapped(&lines, FailedFile());
            break;
        case kFaultNewPair:
            lines = {"The new copy CTEMP.DB1 / CTEMP.DB2 could not be created",
                     "or written completely; the disk may be full.", unchanged};
            break;
        case kFaultNewPairUnsound:
            lines = {"The new copy CTEMP.DB1 / CTEMP.DB2 did not pass its",
                     "check, so it was not put in place:"};
            AddWrapped(&lines, FailedName);
            lines.push_back(unchanged);
            lines.push_back("Please report to Support Line.");
            break;
        case kFaultStore:
            lines = {"The client database could not be read to its end; it",
                     "may be damaged or locked.", unchanged};
            break;
        case kFaultKeyBlocked:
            lines = {"A client record could not be copied under its own key.", unchanged,
                     "Please report to Support Line."};
            break;
        case kFaultNotPlaced:
            lines = {"The new copy could not be put in place of the client", "database.",
                     unchanged};
            if (!FailedName.empty()) AddWrapped(&lines, FailedFile());
            break;
        case kFaultRotation:
            lines = {"The new client database could not be put in place",
                     "completely. The backup pair is whole and a journal",
                     "(CLIENT.JNL) says where every file stands: do not",
                     "delete any of them. The workstations are kept out",
                     "while it is finished; run the reorganisation again",
                     "if it still waits."};
            if (!FailedName.empty()) AddWrapped(&lines, FailedFile());
            break;
        case kFaultUnreadable:
            AddWrapped(&lines,
                       "A file the reorganisation relies on could not be looked up "
                       "or read:");
            AddWrapped(&lines, FailedFile());
            lines.push_back("Nothing has been changed.");
            break;
        case kFaultConfiguration:
            AddWrapped(&lines, FailedFile());
            AddWrapped(&lines, ConfigProblem);
            lines.push_back("Nothing has been changed.");
            break;
        case kFaultSharedMount:
            AddWrapped(&lines,
                       "The data directory is on a file system that cannot be shared "
                       "safely by the workstations:");
            AddWrapped(&lines, FailedName);
            AddWrapped(&lines,
                       "Nothing has been changed. See docs/installing.md for the mount "
                       "options to set.");
            break;
        case kFaultConnectionLost:
            AddWrapped(&lines, "The connection to the data directory was lost (" +
                                   Reason(FailedError) +
                                   "): nothing has been changed. The client database is as it "
                                   "was before the run.");
            AddWrapped(&lines,
                       "Check the connection to the file server, then run the "
                       "reorganisation again.");
            break;
        case kFaultConnectionLostRotating:
            AddWrapped(&lines, "The connection to the data directory was lost (" +
                                   Reason(FailedError) +
                                   ") while the new client database was being put in place. "
                                   "Every file is kept whole and a journal (CLIENT.JNL) says "
                                   "where: do not delete any of them.");
            AddWrapped(&lines,
                       "Once the connection is back, run the reorganisation again to "
                       "finish putting it in place.");
            break;
        case kFaultDataDirectory:
            AddWrapped(&lines, "The data directory " + DataDirectoryShown() +
                                   " that CCONF.DAT names cannot be used:");
            AddWrapped(&lines, FailedFile());
            lines.push_back("Nothing has been changed.");
            break;
        default:
            return;
    }
    ShowLines(lines);
}

// What the start of a run found of a stopped rotation or restore. True
// when the run may go on.
bool ReportPendingMoves(const PendingReport& report) {
    const bool restore = report.kind == "restore";
    const std::string what = restore ? "restore of the backup pair" : "reorganisation";
    FailedName = report.failedName;
    FailedError = report.error;
    std::vector<std::string> lines;
    switch (report.result) {
        case kNothingPending:
            return true;
        case kPendingCompleted:
            AddWrapped(&lines, "An earlier " + what +
                                   " was stopped while the new files were being "
                                   "put in place. It has now been completed by its journal, every "
                                   "file checked.");
            lines.push_back("");
            lines.push_back("Press any key to continue the reorganisation.");
            break;
        case kPendingTakenBack:
            AddWrapped(&lines, "An earlier " + what +
                                   " was stopped before its new files could "
                                   "be put in place. It has been taken back: the client database "
                                   "is as it was before it.");
            break;
        case kPendingUnreadable:
            AddWrapped(&lines, "An earlier " + what +
                                   " was stopped part way, and a file it "
                                   "relies on could not be read:");
            AddWrapped(&lines, FailedFile());
            AddWrapped(&lines,
                       "Nothing has been changed. Put the fault right and run the "
                       "reorganisation again.");
            break;
        case kPendingFailed:
            AddWrapped(&lines, "An earlier " + what +
                                   " was stopped part way, and finishing "
                                   "it failed:");
            AddWrapped(&lines, FailedFile());
            AddWrapped(&lines, "Every file is kept whole. Run the reorganisation again.");
            break;
        case kPendingForeign:
            AddWrapped(&lines, "The journal " + report.failedName +
                                   " names files or steps that are not the reorganisation's "
                                   "own. It was not written by this program and has not been "
                                   "followed: nothing has been changed.");
            AddWrapped(&lines,
                       "Find out who put it there, then move it out of the data "
                       "directory and run the reorganisation again.");
            break;
        case kPendingDamaged:
        case kPendingUnexplained:
        default:
            AddWrapped(&lines, "An earlier " + what +
                                   " was stopped part way, and the files "
                                   "are not as its journal CLIENT.JNL says. Nothing has been "
                                   "changed; do not delete any CLIENT, CTEMP or DELETED file.");
            for (std::size_t pos = 0; pos < report.files.size();) {
                const std::size_t eol = report.files.find('\n', pos);
                AddWrapped(&lines, report.files.substr(pos, eol - pos));
                pos = eol == std::string::npos ? report.files.size() : eol + 1;
            }
            AddWrapped(&lines, "Ask Support Line.");
            break;
    }
    if (report.result == kPendingCompleted) {
        std::vector<const char*> text;
        for (const auto& line : lines) text.push_back(line.c_str());
        text.push_back(nullptr);
        ShowFailure(text.data());
    } else {
        ShowLines(lines);
    }
    return report.result == kPendingCompleted || report.result == kPendingTakenBack;
}

// The host path of a file in the working directory, for messages.
std::string InWorkingDirectory(const char* name) {
    std::string path;
    return host::ShownHostPath(name, &path) ? path : name;
}

// The configuration: CCONF.DAT must be there, a plain file that can be
// read, and give a terminal number; UDETS.DAT may be missing (its values
// then stay as built in) but, when there, must be readable. Without this a
// missing configuration showed the refusal for another workstation.
bool ConfigurationReadable() {
    ConfigProblem.clear();
    for (const char* name : {"CCONF.DAT", "UDETS.DAT"}) {
        const bool required = std::strcmp(name, "CCONF.DAT") == 0;
        host::FileFacts facts;
        const int found = host::ProbeFile(name, &facts);
        int error = 0;
        if (found == host::kFileAbsent) {
            if (!required) continue;
            error = ENOENT;
        } else if (found != host::kFilePresent) {
            error = host::LastError();
        } else if (!facts.regular) {
            error = host::kNotRegularFile;
        } else {
            const int handle = host::OpenFile(name, host::kFileRead, host::kFileRaw);
            if (handle >= 0) {
                (void)host::CloseFile(handle);  // read only: opened to prove it can be read
                continue;
            }
            error = host::LastError();
        }
        FailedName = InWorkingDirectory(name);
        FailedError = error;
        if (!required)
            ConfigProblem = "The user details UDETS.DAT cannot be read.";
        else if (error == ENOENT)
            ConfigProblem =
                "KLENDO reads its configuration CCONF.DAT from the directory it is "
                "started in: start it in the office directory.";
        else
            ConfigProblem = "The configuration CCONF.DAT cannot be read.";
        return false;
    }
    const char* t = TerminalNumber();
    if (!std::isdigit(static_cast<unsigned char>(t[0])) ||
        !std::isdigit(static_cast<unsigned char>(t[1]))) {
        FailedName = InWorkingDirectory("CCONF.DAT");
        FailedError = 0;
        ConfigProblem =
            "CCONF.DAT gives no terminal number (the two digits after the printer "
            "switch on its third line): set this computer's number there.";
        return false;
    }
    return true;
}

int RunReorganisation() {
    StartUp();

    if (!ConfigurationReadable()) {
        ShowFaultMessage(kFaultConfiguration);
        return HandTo("OVARDO.EXE");
    }

    if (!OnMainComputer()) {
        DrawRefusal();
        HideCursor();
        ReadKey();
        UnderlineCursor();
        return HandTo("OVARDO.EXE");
    }

    DrawMainScreen();
    if (CheckDataDirectory() != kRunOk) {
        ShowFaultMessage(kFaultDataDirectory);
        return HandTo("OVARDO.EXE");
    }
    // A data directory on a network mount that loses the byte locks or
    // serves stale pages between workstations is refused before anything
    // is looked at (a mount that cannot be looked up is refused too).
    {
        const std::string dos = DataPathText();
        std::string why;
        if (host::CheckSharedMount(dos.c_str(), &why) != host::kMountAccepted) {
            FailedName = why;
            ShowFaultMessage(kFaultSharedMount);
            return HandTo("OVARDO.EXE");
        }
    }
    // No other maintenance run of the office from here to the hand-over.
    if (!TakeReorganisationSession()) return kSessionRefusedStatus;
    // A rotation or restore that a stopped run left is finished first, on
    // every run, before anything else of the database is looked at.
    PairNames names;
    MakePairNames(&names);
    const PendingReport pending =
        FinishPendingMoves(names, filechange::HostChangeFiles(), TerminalNumber()[0] != '0');
    if (pending.result != kNothingPending) {
        const bool goOn = ReportPendingMoves(pending);
        DrawMainScreen();
        // A change left unfinished: nothing is started after it.
        if (!goOn) return kConnectionLostStatus;
    }
    if (!IsYes(AskConfirmation())) return HandTo("LOFTEN.EXE");

    DrawProgressBox();
    AskOptions();
    ShowChoices();

    const int fault = ReorganiseDatabase();
    if (fault == kFaultConnectionLost || fault == kFaultConnectionLostRotating) {
        ShowFaultMessage(fault);
        return kConnectionLostStatus;
    }
    if (fault == kFaultRotation) {
        // The new pair is not wholly in place: no program may work on the
        // office until the journal has been finished.
        ShowFaultMessage(fault);
        return kConnectionLostStatus;
    }
    if (fault != kRunOk) {
        ShowFaultMessage(fault);
        return HandTo("OVARDO.EXE");
    }

    ClickBeep();
    ClickBeep();
    PrintDeletedLog();
    return HandTo("OVARDO.EXE");
}
