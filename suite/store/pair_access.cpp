// One store operation's view of the open pair.
#include "suite/store/pair_access.h"

#include "suite/store/held_sets.h"

// Connects an operation to the selected pair of files. BeginOperation opens the pair and then
// attaches the one shared PairAccess, which goes through the held files' buffers when the pair has
// a holding; EndOperation ends the access and settles the final status.
void PairAccess::Attach() {
    held = FindHolding(SelectedSet.IndexFile, SelectedSet.DataFile);
    index.Attach(SelectedSet.IndexFile, kIndexBlockSize, held != nullptr ? &held->index : nullptr);
    data.Attach(SelectedSet.DataFile, SelectedSet.DataBlockSize,
                held != nullptr ? &held->data : nullptr);
    // The head read for an earlier operation may belong to another pair or be out of date.
    headLoaded = false;
}

uint16_t EndOperation(uint16_t status) {
    if (CurrentAccess().ReadFailed() && status != kStoreWriteError) status = kStoreAccessFailed;
    // Runs after a failed operation too, so that files not kept open are unlocked and closed.
    const uint16_t ended = EndAccess();
    if (ended == kStoreOk) return status;
    // An error from the operation itself outranks one from ending it.
    return status == kStoreOk || status == kStoreNotFound ? ended : status;
}

uint16_t BeginOperation() {
    uint16_t status = BeginAccess();
    if (status == kStoreOk) CurrentAccess().Attach();
    return status;
}

bool PairAccess::LoadHead() {
    if (headLoaded) return true;
    if (!index.Read(0, head, sizeof head)) return false;
    headLoaded = true;
    SelectedSet.NextIndexBlock = IndexCounter();
    SelectedSet.NextDataBlock = DataCounter();
    return true;
}

bool PairAccess::WriteHead(std::size_t from, std::size_t to) {
    return index.Write(static_cast<long long>(from), head + from, to - from);
}

bool PairAccess::WriteCounters(uint16_t nextIndex, uint16_t nextData, std::size_t dirtyFrom) {
    PutWord(head + kIndexCounterOffset, nextIndex);
    PutWord(head + kDataCounterOffset, nextData);
    SelectedSet.NextIndexBlock = nextIndex;
    SelectedSet.NextDataBlock = nextData;
    // A lower dirtyFrom takes changed directory bytes along in the same write; head must be loaded
    // before.
    return WriteHead(dirtyFrom < kIndexCounterOffset ? dirtyFrom : kIndexCounterOffset,
                     kNewIndexFileSize);
}

PairAccess& CurrentAccess() {
    static PairAccess access;
    return access;
}

void NoteWriteFailure() {
    StoreWriteFailed = 1;
    SelectedSet.StoreStatus = kStoreWriteError;
}
