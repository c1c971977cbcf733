// Making, opening and closing record file pairs.
#include <cstdio>
#include <cstring>

#include "suite/host/clock.h"
#include "suite/host/files.h"
#include "suite/store/pair_access.h"
#include "suite/store/store_paths.h"

namespace {

constexpr int kCreatedAt = 36;
constexpr int kUpdatedAt = 45;
constexpr int kHeaderTextAt = 54;

// Today's date as the 9-byte field: DD/MM/YY ("%02d/%02d/%2d", the form of
// the screens' date) and a zero byte.
void PutToday(uint8_t* field) {
    host::DateTime now = host::Now();
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%2d", now.day, now.month, now.year % 100);
    std::memcpy(field, text, 8);
    field[8] = 0;
}

void TakeText(char* to, const uint8_t* from, std::size_t size) {
    std::memcpy(to, from, size - 1);
    to[size - 1] = 0;
}

// Writes the new pair; false when any part of it could not be made.
bool WriteNewPair(const char* indexPath, const char* dataPath, bool* indexExisted) {
    int index = host::CreateFile(indexPath, host::kFileRaw, false);
    if (index < 0) return false;
    if (host::FileSize(index) != 0) {
        // Made by another workstation since we looked; nothing was written.
        (void)host::CloseFile(index);
        *indexExisted = true;
        return true;
    }
    uint8_t image[kNewIndexFileSize] = {};
    uint8_t* header = image + kHeaderOffset;
    PutToday(header + kCreatedAt);
    PutToday(header + kUpdatedAt);
    std::memcpy(header + kHeaderTextAt, SelectedSet.HeaderText,
                strnlen(SelectedSet.HeaderText, kHeaderTextLength));
    PutWord(header + 124, kFirstIndexBlock);
    PutWord(header + 126, 1);
    bool written = host::WriteFile(index, image, sizeof image) == static_cast<long>(sizeof image);
    written = host::CloseFile(index) == 0 && written;
    if (!written) return false;
    int data = host::CreateFile(dataPath, host::kFileRaw, true);
    if (data < 0) return false;
    return host::CloseFile(data) == 0;
}

}  // namespace

uint16_t CreateRecordFiles() {
    RecordSet& set = SelectedSet;
    uint16_t status = LockStore(0);
    if (status != kStoreOk) return set.StoreStatus = status;
    char indexPath[kPairPathSize], dataPath[kPairPathSize];
    SetFilePath(set.IndexExt, indexPath);
    SetFilePath(set.DataExt, dataPath);
    int existing = host::OpenFile(indexPath, host::kFileRead, host::kFileRaw);
    if (existing >= 0) {
        (void)host::CloseFile(existing);  // read only
        status = kStoreExists;
    } else {
        bool existed = false;
        if (WriteNewPair(indexPath, dataPath, &existed)) {
            status = existed ? kStoreExists : kStoreOk;
        } else {
            // Leave nothing half made behind. The failed write is what is
            // reported; a part that cannot be removed stays with it.
            (void)host::DeleteFile(indexPath);
            (void)host::DeleteFile(dataPath);
            StoreWriteFailed = 1;
            status = kStoreWriteError;
        }
    }
    UnlockStore(0);
    return set.StoreStatus = status;
}

void OpenRecordSet(int slot) {
    RecordSet& set = SelectedSet;
    if (slot < 0 || slot >= kSetSlots) {
        set.StoreStatus = kStoreRefused;
        return;
    }
    set.SetNumber = static_cast<uint16_t>(slot);
    set.CurrentBlock = set.CurrentOffset = 0;
    set.EntryBlock = set.EntryOffset = set.PriorBlock = set.PriorOffset = 0;
    set.ForwardSlot = set.BackwardSlot = 0;
    set.EntryLength = set.EntryDataBlock = 0;
    set.EntryKey[0] = 0;
    set.Scanning = set.AtFirst = 0;
    uint16_t status = LockStore(0);
    if (status != kStoreOk) {
        set.StoreStatus = status;
        return;
    }
    char path[kPairPathSize];
    SetFilePath(set.IndexExt, path);
    int index = host::OpenFile(path, host::kFileRead, host::kFileRaw);
    SetFilePath(set.DataExt, path);
    // A file that is missing or cannot be opened is "not found"; one the
    // file system has lost (its server gone) is an access failure.
    status =
        index < 0 && host::IsLostAccess(host::LastError()) ? kStoreAccessFailed : kStoreNotFound;
    int data = host::OpenFile(path, host::kFileRead, host::kFileRaw);
    if (data < 0 && host::IsLostAccess(host::LastError())) status = kStoreAccessFailed;
    if (index >= 0 && data >= 0) {
        uint8_t header[kIndexBlockSize];
        long got = -1;
        if (host::SeekFile(index, kHeaderOffset, host::kSeekSet) == kHeaderOffset)
            got = host::ReadFile(index, header, sizeof header);
        if (got == static_cast<long>(sizeof header)) {
            TakeText(set.CreatedDate, header + kCreatedAt, sizeof set.CreatedDate);
            TakeText(set.UpdatedDate, header + kUpdatedAt, sizeof set.UpdatedDate);
            TakeText(set.HeaderText, header + kHeaderTextAt, sizeof set.HeaderText);
            set.Open = 1;
            status = kStoreOk;
        } else {
            // A header that is not there is damage; one that could not be
            // read is not.
            status = got < 0 ? kStoreAccessFailed : kStoreDamaged;
        }
    }
    // Both read only.
    if (index >= 0) (void)host::CloseFile(index);
    if (data >= 0) (void)host::CloseFile(data);
    UnlockStore(0);
    set.StoreStatus = status;
}

namespace {

// Writes today's date and HeaderText into the selected set's header.
uint16_t WriteClosingHeader() {
    RecordSet& set = SelectedSet;
    uint16_t status = BeginOperation();
    if (status != kStoreOk) return status;
    PairAccess& access = CurrentAccess();
    uint8_t header[kIndexBlockSize];
    if (!access.index.Read(kHeaderOffset, header, sizeof header)) return kStoreDamaged;
    PutToday(header + kUpdatedAt);
    std::size_t length = strnlen(set.HeaderText, kHeaderTextLength);
    std::memcpy(header + kHeaderTextAt, set.HeaderText, length);
    header[kHeaderTextAt + length] = 0;
    if (!access.index.Write(kHeaderOffset, header, sizeof header)) {
        StoreWriteFailed = 1;
        return kStoreWriteError;
    }
    return kStoreOk;
}

}  // namespace

void CloseRecordSet() {
    RecordSet& set = SelectedSet;
    if (set.Open != 1) return;
    uint16_t status = WriteClosingHeader();
    set.KeepOpen = 0;
    status = EndOperation(status);
    set.Open = 0;
    set.StoreStatus = status;
}

void CloseRecordSetHeld() {
    RecordSet& set = SelectedSet;
    if (set.Open != 1) return;
    set.KeepOpen = 1;
    uint16_t status = WriteClosingHeader();
    if (set.FilesOpen == 1) status = EndOperation(status);
    set.Open = 0;
    set.StoreStatus = status;
}
