// The sets whose files stay open and locked between operations, and the
// operations that write them through and let them go.
#include "suite/store/held_sets.h"

#include <memory>
#include <vector>

#include "suite/host/files.h"

namespace {

// Keeps the sets held between operations and looks them up by their pair of file handles.
// StartHolding adds a holding, FlushHolding writes its buffers through, and DropHolding destroys
// it together with whatever is still buffered, so a flush has to come first. Each holding is
// allocated on its own, so a pointer from FindHolding survives growth of the vector, but not a
// drop of that holding.
std::vector<std::unique_ptr<Holding>> holdings;

}  // namespace

Holding* FindHolding(int indexHandle, int dataHandle) {
    for (const auto& held : holdings)
        if (held->indexHandle == indexHandle && held->dataHandle == dataHandle) return held.get();
    return nullptr;
}

Holding* StartHolding(int indexHandle, int dataHandle) {
    // A second holding on the same handles would hide the blocks buffered in the first, so the
    // existing one is handed back as it is.
    if (Holding* held = FindHolding(indexHandle, dataHandle)) return held;
    auto held = std::make_unique<Holding>();
    held->indexHandle = indexHandle;
    held->dataHandle = dataHandle;
    held->index.Start(indexHandle, kIndexBlockSize);
    // The block size is taken from SelectedSet, so the handles passed must be those of the
    // selected set.
    held->data.Start(dataHandle, SelectedSet.DataBlockSize);
    holdings.push_back(std::move(held));
    return holdings.back().get();
}

void DropHolding(int indexHandle, int dataHandle) {
    for (auto it = holdings.begin(); it != holdings.end(); ++it) {
        // One shared handle in either role is enough, unlike in FindHolding: with 5 and 6 held, a
        // drop of 6 and 9 removes that holding.
        if ((*it)->indexHandle == indexHandle || (*it)->dataHandle == dataHandle ||
            (*it)->indexHandle == dataHandle || (*it)->dataHandle == indexHandle) {
            holdings.erase(it);
            // The erase invalidates the iterator, so the search starts over until a full pass
            // finds no match.
            return DropHolding(indexHandle, dataHandle);
        }
    }
}

uint16_t FlushHolding(Holding* held, bool toDisk) {
    bool ok = held->data.Flush();
    if (ok) {
        ok = held->index.Flush();
    } else {
        held->index.Start(held->indexHandle, kIndexBlockSize);
    }
    if (ok && toDisk)
        ok = host::FlushFile(held->dataHandle) == 0 && host::FlushFile(held->indexHandle) == 0;
    if (ok) return kStoreOk;
    // The remembered tail may describe an entry that never reached the file, so the next add must
    // not rely on it.
    held->addTail.valid = false;
    StoreWriteFailed = 1;
    return kStoreWriteError;
}

uint16_t FlushRecordSet(bool toDisk) {
    RecordSet& set = SelectedSet;
    uint16_t status = kStoreOk;
    if (set.FilesOpen == 1) {
        if (Holding* held = FindHolding(set.IndexFile, set.DataFile))
            status = FlushHolding(held, toDisk);
    }
    return set.StoreStatus = status;
}

uint16_t HeldPairChecksums(long long* indexSize, uint32_t* indexCrc, long long* dataSize,
                           uint32_t* dataCrc) {
    RecordSet& set = SelectedSet;
    Holding* held = set.FilesOpen == 1 ? FindHolding(set.IndexFile, set.DataFile) : nullptr;
    if (held == nullptr) return kStoreNotFound;
    if (!held->index.Checksum(indexSize, indexCrc) || !held->data.Checksum(dataSize, dataCrc))
        return kStoreNotFound;
    return kStoreOk;
}

void DropHeldBlocks() {
    RecordSet& set = SelectedSet;
    if (set.FilesOpen != 1) return;
    if (Holding* held = FindHolding(set.IndexFile, set.DataFile)) {
        held->index.DropClean();
        held->data.DropClean();
    }
}

uint16_t ReleaseRecordSet() {
    RecordSet& set = SelectedSet;
    // Must be cleared before EndAccess, which keeps the files open and locked while KeepOpen is
    // nonzero.
    set.KeepOpen = 0;
    uint16_t status = kStoreOk;
    if (set.FilesOpen == 1) {
        if (FindHolding(set.IndexFile, set.DataFile) != nullptr) {
            status = EndAccess();
        } else {
            // A copy whose files were let go already: nothing is its own.
            set.IndexFile = set.DataFile = -1;
            set.FilesOpen = 0;
        }
    }
    return set.StoreStatus = status;
}
