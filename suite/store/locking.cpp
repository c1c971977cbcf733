// Region locks: the store lock on DB.LOK and the per-operation locks on
// byte 0 of both files of the selected pair.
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

uint16_t BeginAccess() {
    if (SelectedSet.FilesOpen == 1) return kStoreOk;
    if (SelectedSet.DataBlockSize < 3) return kStoreRefused;
    char path[kPairPathSize];
    SetFilePath(SelectedSet.IndexExt, path);
    SelectedSet.IndexFile = host::OpenFile(path, host::kFileReadWrite, host::kFileRaw);
    SetFilePath(SelectedSet.DataExt, path);
    SelectedSet.DataFile = host::OpenFile(path, host::kFileReadWrite, host::kFileRaw);
    if (SelectedSet.IndexFile < 0 || SelectedSet.DataFile < 0) {
        CloseSetFiles();
        return kStoreAccessFailed;
    }
    if (!WorksAlone()) {
        if (!Lock(SelectedSet.IndexFile, 0)) {
            CloseSetFiles();
            return kStoreAccessFailed;
        }
        if (!Lock(SelectedSet.DataFile, 0)) {
            Unlock(SelectedSet.IndexFile, 0);
            CloseSetFiles();
            return kStoreAccessFailed;
        }
    }
    SelectedSet.FilesOpen = 1;
    return kStoreOk;
}

uint16_t EndAccess() {
    if (SelectedSet.FilesOpen != 1 || SelectedSet.KeepOpen != 0) return kStoreOk;
    if (!WorksAlone()) {
        std::fflush(nullptr);
        Unlock(SelectedSet.IndexFile, 0);
        Unlock(SelectedSet.DataFile, 0);
    }
    CloseSetFiles();
    return kStoreOk;
}
