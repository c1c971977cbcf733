// Walking the records in store order: NextRecord and PreviousRecord.
#include <cstring>

#include "suite/store/key_search.h"

namespace {

// Reads every entry of the chain of slot into search->entries.
uint16_t ReadWholeChain(PairAccess* access, KeySearch* search, int slot) {
    search->slot = slot;
    search->entries.clear();
    ChainRead r = search->chain.Start(access, access->SlotBlock(slot), 0, ReadingPastEnd());
    ChainEntry entry;
    while (r == kChainEntry) {
        r = search->chain.Next(&entry);
        if (r == kChainEntry) search->entries.push_back(entry);
    }
    return r == kChainEnd ? kStoreOk : ChainStatus(r);
}

// From the found entry (the last of search->entries), the previous live
// entry in store order: kStoreOk, kStoreNotFound when there is none. The
// entry must lie before CurrentKey in store order, so that a backward walk
// always moves on.
uint16_t StepBack(PairAccess* access, KeySearch* search) {
    std::size_t i = search->entries.size() - 1;
    for (;;) {
        while (i > 0) {
            const ChainEntry& entry = search->entries[--i];
            if (entry.Deleted()) continue;
            if (!WalkableEntry(entry, search->slot) ||
                StoreOrder(SelectedSet.CurrentKey, entry) <= 0)
                return kStoreDamaged;
            TakeEntry(*search, entry);
            return kStoreOk;
        }
        int slot = search->slot - 1;
        while (slot >= 0 && access->SlotBlock(slot) == 0) --slot;
        if (slot < 0) return kStoreNotFound;
        uint16_t status = ReadWholeChain(access, search, slot);
        if (status != kStoreOk) return status;
        i = search->entries.size();
    }
}

}  // namespace

void NextRecord() {
    RecordSet& set = SelectedSet;
    char saved[sizeof set.CurrentKey];
    std::memcpy(saved, set.CurrentKey, sizeof saved);
    uint16_t status = BeginOperation();
    if (status != kStoreOk) {
        set.StoreStatus = status;
        return;
    }
    PairAccess& access = CurrentAccess();
    KeySearch& search = CurrentSearch();
    char after[sizeof set.CurrentKey];
    if (set.KeepOpen == 1 && set.CurrentBlock != 0) {
        search.slot = set.ForwardSlot;
        search.entries.clear();
        ChainRead r =
            search.chain.Start(&access, set.CurrentBlock, set.CurrentOffset, ReadingPastEnd());
        status = r == kChainEntry ? kStoreOk : ChainStatus(r);
    } else {
        status = FindKey(&access, &search, ReadingPastEnd());
        if (status == kStoreNotFound) status = kStoreOk;
    }
    std::memcpy(after, set.CurrentKey, sizeof after);  // as padded by the search
    if (status == kStoreOk) status = StepForward(&access, &search, after, ReadingPastEnd());
    if (status == kStoreOk) {
        std::memcpy(set.CurrentKey, set.EntryKey, sizeof set.CurrentKey);
    } else if (status == kStoreNotFound) {
        // The end of the store: back onto the key we started from.
        std::memcpy(set.CurrentKey, saved, sizeof saved);
        uint16_t again = FindKey(&access, &search, ReadingPastEnd());
        if (again != kStoreOk && again != kStoreNotFound) status = again;
        set.CurrentBlock = 0;
    }
    set.StoreStatus = EndOperation(status);
}

void PreviousRecord() {
    RecordSet& set = SelectedSet;
    uint16_t status = BeginOperation();
    if (status != kStoreOk) {
        set.StoreStatus = status;
        return;
    }
    PairAccess& access = CurrentAccess();
    KeySearch& search = CurrentSearch();
    status = FindKey(&access, &search, ReadingPastEnd());
    if (status == kStoreOk) status = StepBack(&access, &search);
    if (status == kStoreOk) std::memcpy(set.CurrentKey, set.EntryKey, sizeof set.CurrentKey);
    set.CurrentBlock = 0;
    status = EndOperation(status);
    if (status != kStoreNotFound) {
        set.StoreStatus = status;
        return;
    }
    // Not found, or nothing before it: the first record of the store.
    set.CurrentKey[0] = 0;
    NextRecord();
    if (set.StoreStatus == kStoreNotFound) {
        set.EntryKey[0] = 0;
        set.EntryDataBlock = 0;
    }
}
