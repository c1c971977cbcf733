// Finding a key in its chain, and stepping through the store from there.
#pragma once

#include <cstddef>
#include <vector>

#include "suite/store/index_chain.h"

struct KeySearch {
    IndexChain chain;
    std::vector<ChainEntry> entries;  // every entry read from the chain's start
    int slot = -1;                    // -1: before slot 0 (empty CurrentKey)
    bool found = false;
    std::size_t insertAt = 0;  // where CurrentKey would go in the chain's stream
};

KeySearch& CurrentSearch();

// Pads CurrentKey in place with spaces to three characters; false when it
// is empty.
bool PadCurrentKey();

// Positions on CurrentKey in the selected set (files open, access attached):
// kStoreOk when an entry begins with CurrentKey (the position is just after
// it), kStoreNotFound when none does (the position is after the entry that
// ended the search, or at the chain's end), or an error status.
uint16_t FindKey(PairAccess* access, KeySearch* search, IndexChain::PastEnd pastEnd);

// True when the found entry's key is CurrentKey itself.
bool FoundExactly(const KeySearch& search);

// From the search's position, the next live entry in store order, taken
// as the entry read last: kStoreOk, kStoreNotFound at the end of the store,
// or an error status. The entry must lie after the key after (unless that
// is empty) in store order, so that a walk always moves on, even through
// a chain whose entries are out of order or in the wrong slot.
// pastEnd is how chains met on the way take an entry past their end.
uint16_t StepForward(PairAccess* access, KeySearch* search, const char* after,
                     IndexChain::PastEnd pastEnd);

// How the reading operations take an entry past its chain's end, as
// MendOnRead says.
inline IndexChain::PastEnd ReadingPastEnd() {
    return MendOnRead != 0 ? IndexChain::kMend : IndexChain::kKeep;
}

// True when entry, read from the chain of slot, can be a walk's current
// record: its key names it (no zero byte) and belongs in that slot.
bool WalkableEntry(const ChainEntry& entry, int slot);

// -1, 0 or 1 as key (zero-terminated) comes before, with or after entry in
// store order: by directory slot, then by unsigned bytes.
int StoreOrder(const char* key, const ChainEntry& entry);

// Makes entry (of search->chain) the entry read last.
void TakeEntry(const KeySearch& search, const ChainEntry& entry);

// Status for a chain walk that stopped.
uint16_t ChainStatus(ChainRead r);
