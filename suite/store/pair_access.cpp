// One store operation's view of the open pair.
#include "suite/store/pair_access.h"

void PairAccess::Attach() {
    index.Attach(SelectedSet.IndexFile, kIndexBlockSize);
    data.Attach(SelectedSet.DataFile, SelectedSet.DataBlockSize);
    headLoaded = false;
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
