// Region locks: the store lock on DB.LOK and the per-operation locks on
// byte 0 of both files of the selected pair, and the check that the files
// locked are still the pair's.
//
// A lock request is retried, with a short pause, only while another holder
// has the byte; any other failure ends the operation with
// kStoreAccessFailed. A workstation whose number begins with '0' works
// alone and makes no lock request at all.
#include <cstdio>
#include <cstring>

#include "suite/host/clock.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/store/held_sets.h"
#include "suite/store/store.h"
#include "suite/store/store_paths.h"

unsigned long StoreLockCalls = 0;

namespace {

constexpr int kRetryPauseMs = 1;

int storeLockHandle = -1;
bool storeLockHeld = false;

bool WorksAlone() {
    return TerminalNumber()[0] == '0';
}

// Takes byte offset of handle, waiting while another holder has it.
bool Lock(int handle, long offset) {
    for (;;) {
        ++StoreLockCalls;
        int r = host::LockRegion(handle, offset, 1);
        if (r == host::kLockGranted) return true;
        if (r != host::kLockConflict) return false;
        host::Pause(kRetryPauseMs);
    }
}

// Releases byte offset of handle. A release that fails other than by a
// conflict is left to the close, which drops every lock of the handle.
void Unlock(int handle, long offset) {
    for (;;) {
        ++StoreLockCalls;
        int r = host::UnlockRegion(handle, offset, 1);
        if (r != host::kLockConflict) return;
        host::Pause(kRetryPauseMs);
    }
}

void CloseSetFiles() {
    if (SelectedSet.IndexFile >= 0) host::CloseFile(SelectedSet.IndexFile);
    if (SelectedSet.DataFile >= 0) host::CloseFile(SelectedSet.DataFile);
    SelectedSet.IndexFile = -1;
    SelectedSet.DataFile = -1;
    SelectedSet.FilesOpen = 0;
}

}  // namespace

uint16_t LockStore(int n) {
    if (storeLockHeld || WorksAlone()) return kStoreOk;
    char path[sizeof Config.DataPath + 8];
    std::snprintf(path, sizeof path, "%.*sDB.LOK", static_cast<int>(sizeof Config.DataPath),
                  Config.DataPath);
    // Opened for writing only because an exclusive region lock needs a
    // handle that may write; nothing is ever written to DB.LOK.
    storeLockHandle = host::OpenFile(path, host::kFileReadWrite, host::kFileRaw);
    if (storeLockHandle < 0) return kStoreAccessFailed;
    if (!Lock(storeLockHandle, n)) {
        host::CloseFile(storeLockHandle);
        storeLockHandle = -1;
        return kStoreAccessFailed;
    }
    storeLockHeld = true;
    return kStoreOk;
}

uint16_t UnlockStore(int n) {
    if (!storeLockHeld || WorksAlone()) return kStoreOk;
    Unlock(storeLockHandle, n);
    host::CloseFile(storeLockHandle);
    storeLockHandle = -1;
    storeLockHeld = false;
    return kStoreOk;
}

namespace {

// True when the names of the selected set still name the files it holds
// open (same device and inode); false when either name now names another
// file or none. *failed is set when a name could not be looked up at all.
bool HoldsTheNamedFiles(const char* indexPath, const char* dataPath, bool* failed) {
    const int handles[2] = {SelectedSet.IndexFile, SelectedSet.DataFile};
    const char* names[2] = {indexPath, dataPath};
    for (int i = 0; i < 2; ++i) {
        host::FileFacts held, named;
        if (host::FileIdentity(handles[i], &held) != 0) {
            *failed = true;
            return false;
        }
        const int found = host::ProbeFile(names[i], &named);
        if (found == host::kFileProbeError) *failed = true;
        if (found != host::kFilePresent || named.device != held.device || named.inode != held.inode)
            return false;
    }
    return true;
}

void UnlockSetFiles() {
    Unlock(SelectedSet.IndexFile, 0);
    Unlock(SelectedSet.DataFile, 0);
}

}  // namespace

uint16_t BeginAccess() {
    if (SelectedSet.FilesOpen == 1) {
        if (FindHolding(SelectedSet.IndexFile, SelectedSet.DataFile) != nullptr) return kStoreOk;
        // A copy of a set whose files were let go through another copy:
        // its handles are no longer its own.
        SelectedSet.IndexFile = SelectedSet.DataFile = -1;
        SelectedSet.FilesOpen = 0;
    }
    if (SelectedSet.DataBlockSize < 3) return kStoreRefused;
    char indexPath[kPairPathSize], dataPath[kPairPathSize];
    SetFilePath(SelectedSet.IndexExt, indexPath);
    SetFilePath(SelectedSet.DataExt, dataPath);
    for (;;) {
        SelectedSet.IndexFile = host::OpenFile(indexPath, host::kFileReadWrite, host::kFileRaw);
        SelectedSet.DataFile = host::OpenFile(dataPath, host::kFileReadWrite, host::kFileRaw);
        if (SelectedSet.IndexFile < 0 || SelectedSet.DataFile < 0) {
            CloseSetFiles();
            return kStoreAccessFailed;
        }
        if (WorksAlone()) break;
        if (!Lock(SelectedSet.IndexFile, 0)) {
            CloseSetFiles();
            return kStoreAccessFailed;
        }
        if (!Lock(SelectedSet.DataFile, 0)) {
            Unlock(SelectedSet.IndexFile, 0);
            CloseSetFiles();
            return kStoreAccessFailed;
        }
        // While we waited for the locks, the holder may have put other
        // files under the names (KLENDO's rotation does): the files we
        // opened are then no longer the pair, and the names are opened
        // again.
        bool failed = false;
        if (HoldsTheNamedFiles(indexPath, dataPath, &failed)) break;
        UnlockSetFiles();
        CloseSetFiles();
        if (failed) return kStoreAccessFailed;
    }
    SelectedSet.FilesOpen = 1;
    DropHolding(SelectedSet.IndexFile, SelectedSet.DataFile);  // left by handles since reused
    if (SelectedSet.KeepOpen == 1) StartHolding(SelectedSet.IndexFile, SelectedSet.DataFile);
    return kStoreOk;
}

uint16_t EndAccess() {
    if (SelectedSet.FilesOpen != 1) return kStoreOk;
    Holding* held = FindHolding(SelectedSet.IndexFile, SelectedSet.DataFile);
    if (SelectedSet.KeepOpen != 0) {
        if (held == nullptr) held = StartHolding(SelectedSet.IndexFile, SelectedSet.DataFile);
        return held->DirtyBytes() >= kWriteBehindBytes ? FlushHolding(held, false) : kStoreOk;
    }
    // Everything written reaches the files before the locks go.
    const uint16_t status = held != nullptr ? FlushHolding(held, false) : kStoreOk;
    DropHolding(SelectedSet.IndexFile, SelectedSet.DataFile);
    if (!WorksAlone()) {
        std::fflush(nullptr);
        UnlockSetFiles();
    }
    CloseSetFiles();
    return status;
}
