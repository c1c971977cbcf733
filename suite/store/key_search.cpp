// Finding a key in its chain, and stepping through the store from there.
#include "suite/store/key_search.h"

#include <algorithm>
#include <cstring>

namespace {

// -1, 0 or 1 as CurrentKey compares with the entry's key over the length of
// CurrentKey, bytes unsigned; past the entry's key its bytes count as 0,
// below every byte of CurrentKey.
int CompareWithEntry(const char* key, std::size_t keyLength, const ChainEntry& entry) {
    std::size_t entryLength = static_cast<std::size_t>(entry.keyLength);
    int c = std::memcmp(key, entry.key, std::min(keyLength, entryLength));
    if (c != 0) return c < 0 ? -1 : 1;
    // A key that is the start of the entry's key counts as equal: ABC matches ABCDE, while ABCDE
    // compared with ABC gives 1.
    return keyLength <= entryLength ? 0 : 1;
}

}  // namespace

KeySearch& CurrentSearch() {
    // One search serves the whole program, so the position reached by one call is still there for
    // the next.
    static KeySearch search;
    return search;
}

uint16_t ChainStatus(ChainRead r) {
    if (r == kChainDamaged) return kStoreDamaged;
    if (r == kChainWriteFailed) return kStoreWriteError;
    return kStoreNotFound;
}

bool PadCurrentKey() {
    char* key = SelectedSet.CurrentKey;
    // Forces an end within the buffer before strlen runs over it.
    key[kKeyLength] = 0;
    std::size_t length = std::strlen(key);
    if (length == 0) return false;
    while (length < 3) key[length++] = ' ';
    // The padding overwrote the old terminator. A lone A becomes A and two spaces, so the third
    // byte, which marks deleted entries, can be read in any padded key.
    key[length] = 0;
    return true;
}

void TakeEntry(const KeySearch& search, const ChainEntry& entry) {
    RecordSet& set = SelectedSet;
    std::memcpy(set.EntryKey, entry.key, sizeof set.EntryKey);
    set.EntryDataBlock = entry.dataBlock;
    set.EntryLength = entry.length;
    search.chain.Locate(entry.start, &set.EntryBlock, &set.EntryOffset);
    // Clears the position after the entry; FindKey on a match and StepForward set it again, and
    // must do so after this call.
    set.CurrentBlock = 0;
    set.CurrentOffset = 0;
    set.ForwardSlot = static_cast<uint16_t>(search.slot < 0 ? 0 : search.slot);
    set.BackwardSlot = set.ForwardSlot;
}

uint16_t FindKey(PairAccess* access, KeySearch* search, IndexChain::PastEnd pastEnd) {
    RecordSet& set = SelectedSet;
    search->chain.Clear();
    search->entries.clear();
    search->found = false;
    search->insertAt = 0;
    // Set before the key is checked, so that an empty key leaves slot -1 and an inactive chain,
    // from which StepForward begins at slot 0.
    search->slot = -1;
    set.CurrentBlock = 0;
    set.PriorBlock = 0;
    if (!PadCurrentKey()) return kStoreNotFound;
    search->slot = SlotOfKey(set.CurrentKey);
    set.ForwardSlot = set.BackwardSlot = static_cast<uint16_t>(search->slot);
    if (!access->LoadHead()) return kStoreDamaged;
    uint16_t first = access->SlotBlock(search->slot);
    // The slot is already recorded, so a step from here goes on with the slots after it.
    if (first == 0) return kStoreNotFound;
    ChainRead r = search->chain.Start(access, first, 0, pastEnd);
    if (r != kChainEntry) return ChainStatus(r);

    const char* key = set.CurrentKey;
    std::size_t keyLength = std::strlen(key);
    // Deleted entries are passed over unless the key looked for carries the deleted mark itself.
    bool passDeleted = static_cast<unsigned char>(key[2]) != kDeletedKeyMark;
    // The last live entry compared becomes the entry read last (with the
    // entry before it as the prior one) when the search stops.
    std::vector<ChainEntry>& entries = search->entries;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t compared = kNone;
    auto takeCompared = [&]() {
        if (compared == kNone) return;
        // The prior entry is the one directly before in the stream, deleted or not; for the first
        // entry PriorBlock stays 0.
        if (compared > 0)
            search->chain.Locate(entries[compared - 1].start, &set.PriorBlock, &set.PriorOffset);
        TakeEntry(*search, entries[compared]);
    };
    for (;;) {
        // Taken before the read, because Next moves the position; at the chain's end this is where
        // a new entry would go.
        std::size_t at = search->chain.position;
        entries.emplace_back();
        r = search->chain.Next(&entries.back());
        if (r != kChainEntry) {
            entries.pop_back();
            takeCompared();
            search->insertAt = at;
            return ChainStatus(r);
        }
        const ChainEntry& entry = entries.back();
        // A passed entry stays in the list but does not become the one last compared.
        if (passDeleted && entry.Deleted()) continue;
        compared = entries.size() - 1;
        int c = CompareWithEntry(key, keyLength, entry);
        if (c == 0) {
            takeCompared();
            search->found = true;
            search->chain.Locate(search->chain.position, &set.CurrentBlock, &set.CurrentOffset);
            return kStoreOk;
        }
        // The chain is taken to be in ascending order, so no later entry can match. Looking for
        // BBB among AAA and CCC stops at CCC: insertAt is the start of CCC, while the chain's
        // position is already behind it.
        if (c < 0) {
            takeCompared();
            search->insertAt = entry.start;
            return kStoreNotFound;
        }
    }
}

bool FoundExactly(const KeySearch& search) {
    return search.found && !search.entries.empty() &&
           search.entries.back().keyLength == static_cast<int>(std::strlen(SelectedSet.CurrentKey));
}

bool WalkableEntry(const ChainEntry& entry, int slot) {
    // A zero byte would cut the key short wherever it is read as a string, SlotOfKey below
    // included.
    if (std::memchr(entry.key, 0, static_cast<std::size_t>(entry.keyLength)) != nullptr)
        return false;
    return SlotOfKey(reinterpret_cast<const char*>(entry.key)) == slot;
}

int StoreOrder(const char* key, const ChainEntry& entry) {
    int a = SlotOfKey(key), b = SlotOfKey(reinterpret_cast<const char*>(entry.key));
    if (a != b) return a < b ? -1 : 1;
    std::size_t length = std::strlen(key);
    std::size_t common = std::min(length, static_cast<std::size_t>(entry.keyLength));
    int c = std::memcmp(key, entry.key, common);
    if (c != 0) return c < 0 ? -1 : 1;
    if (length == static_cast<std::size_t>(entry.keyLength)) return 0;
    // Here the shorter key comes first, unlike in CompareWithEntry: ABC is before ABCD, not equal
    // to it.
    return length < static_cast<std::size_t>(entry.keyLength) ? -1 : 1;
}

uint16_t StepForward(PairAccess* access, KeySearch* search, const char* after,
                     IndexChain::PastEnd pastEnd) {
    ChainEntry entry;
    for (;;) {
        if (search->chain.Active()) {
            ChainRead r = search->chain.Next(&entry);
            if (r == kChainEntry) {
                if (entry.Deleted()) continue;
                if (!WalkableEntry(entry, search->slot)) return kStoreDamaged;
                // Equality is refused too, since meeting the same key again would let a walk go
                // round without end.
                if (*after != 0 && StoreOrder(after, entry) >= 0) return kStoreDamaged;
                TakeEntry(*search, entry);
                search->chain.Locate(search->chain.position, &SelectedSet.CurrentBlock,
                                     &SelectedSet.CurrentOffset);
                return kStoreOk;
            }
            if (r != kChainEnd) return ChainStatus(r);
            // Leaves the chain inactive, so a later call also goes on to the next slot instead of
            // reading this end again.
            search->chain.Clear();
        }
        if (!access->LoadHead()) return kStoreDamaged;
        int slot = search->slot + 1;
        while (slot < kDirectorySlots && access->SlotBlock(slot) == 0) ++slot;
        if (slot >= kDirectorySlots) return kStoreNotFound;
        search->slot = slot;
        // The list described the former slot's chain, and entries read by stepping are not added
        // to it.
        search->entries.clear();
        ChainRead r = search->chain.Start(access, access->SlotBlock(slot), 0, pastEnd);
        if (r != kChainEntry) return ChainStatus(r);
    }
}
