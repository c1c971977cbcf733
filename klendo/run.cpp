// The reorganisation run from start-up to hand-back.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/rotation.h"
#include "klendo/run_steps.h"
#include "klendo/screens.h"
#include "suite/host/files.h"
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

// Both client files open for reading and writing, as every store operation
// opens them, and the index file holds its directory and header. Also the
// lock file, when this terminal takes locks.
bool ClientPairUsable(const PairNames& names) {
    const int index = host::OpenFile(names.clientIndex, host::kFileReadWrite, host::kFileRaw);
    const int data = host::OpenFile(names.clientData, host::kFileReadWrite, host::kFileRaw);
    const long indexSize = index >= 0 ? host::FileSize(index) : -1;
    const long dataSize = data >= 0 ? host::FileSize(data) : -1;
    if (index >= 0) host::CloseFile(index);
    if (data >= 0) host::CloseFile(data);
    if (indexSize < kNewIndexFileSize || dataSize < 0) return false;
    const unsigned long total = static_cast<unsigned long>(indexSize) + dataSize;
    PairBytes = total > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    if (TerminalNumber()[0] != '0') {
        char lock[sizeof Config.DataPath + 8];
        std::snprintf(lock, sizeof lock, "%.*sDB.LOK", static_cast<int>(sizeof Config.DataPath),
                      Config.DataPath);
        if (!host::FileExists(lock)) return false;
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

bool RoomForCopy() {
    FreeDiskSpace(DataDrive());
    const uint64_t needed = static_cast<uint64_t>(PairBytes) + kSpareBytes;
    return FreeBytes >= needed;
}

// The new pair under the CTEMP names passes the store's full check.
bool NewPairSound() {
    const RecordSet kept = SelectedSet;
    NameSet("CTEMP");
    std::vector<std::string> messages;
    const bool sound = CheckRecordFiles(&messages) == kPairSound;
    SelectedSet = kept;
    return sound;
}

// An earlier run stopped during its rotation. The pair it was putting in
// place is complete when that run's log ends with its closing line (written
// only when its pass ran to the end, before the first delete) and, while
// the pair still stands under the CTEMP names, the store's check finds it
// sound. Then the rotation is finished; otherwise nothing is touched.
int RecoverRotation(const PairNames& names) {
    if (!DeletedLogIsComplete()) return Fault(kFaultUnproven);
    if (NewPairWholeUnderTempNames(names, HostPairFiles()) && !NewPairSound())
        return Fault(kFaultUnproven);
    if (CompleteRotation(names, HostPairFiles()) != kRotated) return Fault(kFaultRotation);
    const char* const lines[] = {
        "An earlier reorganisation was stopped while the new",
        "client database was being put in place. It has now",
        "been put in place, complete.",
        "",
        "Press any key to continue the reorganisation.",
        nullptr,
    };
    ShowFailure(lines);
    return kRunOk;
}

// After a failed pass: the CTEMP files go, as long as the client pair is
// in place (they are then only a partial copy).
void DiscardNewPair(const PairNames& names) {
    if (FindClientPairState(names, HostPairFiles()) != kPairInPlace) return;
    host::DeleteFile(names.newIndex);
    host::DeleteFile(names.newData);
}

}  // namespace

int ReorganiseDatabase() {
    RunFault = kRunOk;
    PairNames names;
    MakePairNames(&names);

    const int state = FindClientPairState(names, HostPairFiles());
    if (state == kRotationInterrupted && RecoverRotation(names) != kRunOk) return RunFault;
    if (!ClientPairUsable(names)) return Fault(kFaultClientPair);
    if (!RoomForCopy()) return Fault(kFaultNoRoom);

    if (OpenDeletedLog() != 0) return Fault(kFaultLog);
    host::DeleteFile(names.newIndex);
    host::DeleteFile(names.newData);

    NameSet("CLIENT");
    OpenRecordSet(kClientSlot);
    if (SelectedSet.StoreStatus != kStoreOk) {
        AbandonDeletedLog();
        return Fault(kFaultClientPair);
    }
    SaveRecordSet(kClientSlot);

    NameSet("CTEMP");
    StoreWriteFailed = 0;
    if (CreateRecordFiles() != kStoreOk) {
        AbandonDeletedLog();
        DiscardNewPair(names);
        return Fault(kFaultNewPair);
    }
    OpenRecordSet(kNewSlot);
    if (SelectedSet.StoreStatus != kStoreOk) {
        AbandonDeletedLog();
        DiscardNewPair(names);
        return Fault(kFaultNewPair);
    }
    SaveRecordSet(kNewSlot);

    PurgeClients();

    // The new pair is closed and written through to the disk before the
    // client pair is closed, so that a failure of either leaves the client
    // pair exactly as it was.
    if (RunFault == kRunOk) {
        SelectRecordSet(kNewSlot);
        CloseRecordSet();
        if (SelectedSet.StoreStatus != kStoreOk || StoreWriteFailed != 0) Fault(kFaultNewPair);
    }
    if (RunFault == kRunOk && FlushNewPair(names, HostPairFiles()) != 0) Fault(kFaultNotPlaced);
    if (RunFault == kRunOk) {
        SelectRecordSet(kClientSlot);
        CloseRecordSet();
        if (SelectedSet.StoreStatus != kStoreOk) Fault(kFaultNotPlaced);
    }
    if (RunFault != kRunOk) {
        DiscardNewPair(names);
        return RunFault;
    }

    const int rotated = RotatePair(names, HostPairFiles());
    if (rotated == kRotationNotStarted) {
        DiscardNewPair(names);
        return Fault(kFaultNotPlaced);
    }
    if (rotated == kRotationStopped) return Fault(kFaultRotation);
    return kRunOk;
}

void ShowFaultMessage(int fault) {
    char room[64] = "";
    std::snprintf(room, sizeof room, "%lu bytes are needed, %lu are free.",
                  static_cast<unsigned long>(PairBytes) + kSpareBytes,
                  static_cast<unsigned long>(FreeBytes));
    const char* unchanged = "The client database has not been changed.";
    std::vector<const char*> lines;
    switch (fault) {
        case kFaultClientPair:
            lines = {"The client database CLIENT.DB1 / CLIENT.DB2 cannot be",
                     "opened: it is missing, cannot be read and written, or",
                     "is locked. Nothing has been changed."};
            break;
        case kFaultNoRoom:
            lines = {"There is not enough free disk space for a copy of the",
                     "client database:", room, "Nothing has been changed."};
            break;
        case kFaultLog:
            lines = {"The log DELETED.TXT could not be created or written.", unchanged};
            break;
        case kFaultNewPair:
            lines = {"The new copy CTEMP.DB1 / CTEMP.DB2 could not be created",
                     "or written completely; the disk may be full.", unchanged};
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
            break;
        case kFaultRotation:
            lines = {"The new client database could not be put in place",
                     "completely. It is kept whole in the CTEMP and CLIENT",
                     "files: do not delete any of them. Run the reorganisation",
                     "again to finish putting it in place."};
            break;
        case kFaultUnproven:
            lines = {"CLIENT.DB1 / CLIENT.DB2 are missing or incomplete, and",
                     "CTEMP.DB1 / CTEMP.DB2 cannot be shown to be a complete",
                     "reorganised copy. Nothing has been changed. Restore the",
                     "database from the security copy, or ask Support Line."};
            break;
        default:
            return;
    }
    lines.push_back("");
    lines.push_back("Press any key to continue.");
    lines.push_back(nullptr);
    ShowFailure(lines.data());
}

int RunReorganisation() {
    StartUp();

    if (!OnMainComputer()) {
        DrawRefusal();
        HideCursor();
        ReadKey();
        UnderlineCursor();
        return HandTo("OVARDO.EXE");
    }

    DrawMainScreen();
    if (!IsYes(AskConfirmation())) return HandTo("LOFTEN.EXE");

    DrawProgressBox();
    AskOptions();
    ShowChoices();

    const int fault = ReorganiseDatabase();
    if (fault != kRunOk) {
        ShowFaultMessage(fault);
        return HandTo("OVARDO.EXE");
    }

    if (WriteCounterFile() != 0) {
        const char* const lines[] = {
            "The counter file DB.DAT could not be written.",
            "The client database has been reorganised.",
            "",
            "Press any key to continue.",
            nullptr,
        };
        ShowFailure(lines);
    }
    ClickBeep();
    ClickBeep();
    PrintDeletedLog();
    return HandTo("OVARDO.EXE");
}
