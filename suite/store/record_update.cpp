// Changing records: AddRecord, ReplaceRecord and DeleteRecord.
//
// Every change is planned in full before anything is written, so that a
// refusal (a block number beyond the 16-bit limits, a damaged chain) leaves
// the pair exactly as it was. Blocks are then written in an order that
// keeps the pair readable if a write fails part way: first the new blocks
// at the ends of the files (the writes that need new space, so the ones a
// full disk refuses), then the header counters, and only then the blocks
// already in use that point at them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "suite/store/data_chain.h"
#include "suite/store/fatal_error.h"
#include "suite/store/held_sets.h"
#include "suite/store/key_search.h"
#include "suite/store/text_coding.h"

namespace {

struct IndexPlan {
    bool newChain = false;
    uint32_t firstNew = 0;  // first appended index block
    uint32_t newCount = 0;
    std::vector<uint8_t> newBlocks;       // appended blocks, whole
    std::vector<uint32_t> changedBlocks;  // existing blocks that change
    std::vector<uint8_t> changed;         // their new contents, whole
    // When the entry goes after every entry of the chain and ends in its
    // last block: where it starts and ends, and where the entry before it
    // starts (for the next add's AddTail).
    bool atTail = false;
    uint16_t entryBlock = 0, entryOffset = 0;
    uint16_t tailBlock = 0, tailEnd = 0;
    bool hasPrior = false;
    uint16_t priorBlock = 0, priorOffset = 0;
};

// The stored form of the text being written: the buffer only grows, so
// that it is never cleared before the coder writes it.
struct StoredText {
    std::vector<uint8_t> buffer;
    std::size_t size = 0;
};

StoredText& EncodedText() {
    static StoredText text;
    return text;
}

// Plans inserting entry into the chain at the search's insertion point, the
// bytes after it moving forward; new blocks are linked on whenever any byte
// of an entry would leave the chain.
uint16_t PlanInsert(PairAccess* access, KeySearch* search, const std::vector<uint8_t>& entry,
                    IndexPlan* plan) {
    const uint32_t next = access->IndexCounter();
    if (next < kFirstIndexBlock) return kStoreDamaged;
    IndexChain& chain = search->chain;
    // Working storage kept from one insertion to the next (its contents
    // never are): the chain's stream before and after the insertion.
    static std::vector<uint8_t> stream, fresh;
    static std::vector<uint16_t> numbers, links;
    stream.clear();
    std::size_t insertAt = 0;
    std::size_t entriesEnd = 0;  // end of the entries before the insertion
    std::size_t oldBlocks = 0;
    plan->newChain = !chain.Active();
    if (!plan->newChain) {
        insertAt = search->insertAt;
        chain.position = insertAt;
        ChainEntry skipped;
        ChainRead r;
        while ((r = chain.Next(&skipped)) == kChainEntry) {
        }
        if (r != kChainEnd) return ChainStatus(r);
        entriesEnd = chain.position;
        if (chain.LoadAll() != kChainEntry) return kStoreDamaged;
        for (uint16_t n : chain.Numbers())
            if (n >= next) return kStoreDamaged;
        stream = chain.Bytes();
        oldBlocks = chain.Numbers().size();
    }
    const std::size_t newEnd = entriesEnd + entry.size();
    const std::size_t blocks = (newEnd + kIndexPayload - 1) / kIndexPayload;
    plan->newCount = static_cast<uint32_t>(blocks > oldBlocks ? blocks - oldBlocks : 0);
    plan->firstNew = next;
    if (plan->newCount > 0 && next + plan->newCount - 1 > kMaxIndexBlock) return kStoreWriteError;

    // The chain's new stream: the entry at the insertion point, the entries
    // after it moved up, zeros to the end. An entry of another program that
    // ran past the chain's last block keeps its absent bytes as zeros, and
    // the insertion point may lie beyond the chain's bytes after it.
    fresh.assign(std::max(blocks, oldBlocks) * kIndexPayload, 0);
    const std::size_t before = std::min(insertAt, stream.size());
    std::copy(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(before), fresh.begin());
    std::copy(entry.begin(), entry.end(), fresh.begin() + static_cast<std::ptrdiff_t>(insertAt));
    std::size_t moved = entriesEnd - insertAt;
    std::size_t present = stream.size() - before;
    auto from = stream.begin() + static_cast<std::ptrdiff_t>(before);
    std::copy(from, from + static_cast<std::ptrdiff_t>(moved < present ? moved : present),
              fresh.begin() + static_cast<std::ptrdiff_t>(insertAt + entry.size()));
    stream.resize(fresh.size(), 0);

    numbers.assign(chain.Numbers().begin(), chain.Numbers().end());
    links.assign(chain.Links().begin(), chain.Links().end());
    for (uint32_t i = 0; i < plan->newCount; ++i) {
        if (!links.empty()) links.back() = static_cast<uint16_t>(next + i);
        numbers.push_back(static_cast<uint16_t>(next + i));
        links.push_back(0);
    }
    plan->newBlocks.clear();
    plan->changedBlocks.clear();
    plan->changed.clear();
    const std::size_t tailStart = (numbers.size() - 1) * kIndexPayload;
    plan->atTail = insertAt == entriesEnd && chain.PastEndBytes() == 0 && newEnd >= tailStart;
    if (plan->atTail) {
        plan->entryBlock = numbers[insertAt / kIndexPayload];
        plan->entryOffset = static_cast<uint16_t>(insertAt % kIndexPayload);
        plan->tailBlock = numbers.back();
        plan->tailEnd = static_cast<uint16_t>(newEnd - tailStart);
        plan->hasPrior = !search->entries.empty();
        if (plan->hasPrior)
            chain.Locate(search->entries.back().start, &plan->priorBlock, &plan->priorOffset);
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const uint8_t* payload = fresh.data() + i * kIndexPayload;
        bool isNew = i >= oldBlocks;
        if (!isNew && std::memcmp(payload, stream.data() + i * kIndexPayload, kIndexPayload) == 0 &&
            links[i] == chain.Links()[i])
            continue;
        std::vector<uint8_t>& out = isNew ? plan->newBlocks : plan->changed;
        out.insert(out.end(), payload, payload + kIndexPayload);
        out.resize(out.size() + 2);
        PutWord(out.data() + out.size() - 2, links[i]);
        if (!isNew) plan->changedBlocks.push_back(numbers[i]);
    }
    return kStoreOk;
}

// -1, 0 or 1 as key comes before, is or comes after stored (bytes unsigned,
// a key before every longer key it begins).
int CompareKeys(const char* key, std::size_t keyLength, const uint8_t* stored,
                std::size_t storedLength) {
    int c = std::memcmp(key, stored, std::min(keyLength, storedLength));
    if (c != 0) return c < 0 ? -1 : 1;
    return keyLength == storedLength ? 0 : keyLength < storedLength ? -1 : 1;
}

// The plan PlanInsert makes when CurrentKey comes after the key the last
// add put at the end of its chain (so after every key of the chain), made
// from that chain's last block alone, and the fields of the selected set
// set as the search of the whole chain sets them. False when the last add
// left nothing to go on from or the key does not come after it: then the
// chain is searched.
bool PlanAtTail(PairAccess* access, const std::vector<uint8_t>& entry, IndexPlan* plan) {
    if (access->held == nullptr) return false;
    const AddTail& tail = access->held->addTail;
    RecordSet& set = SelectedSet;
    if (!tail.valid || tail.indexWrites != access->held->index.Writes()) return false;
    const int slot = SlotOfKey(set.CurrentKey);
    const uint32_t next = access->IndexCounter();
    if (slot != tail.slot || access->SlotBlock(slot) != tail.first || next < kFirstIndexBlock ||
        tail.tail >= next || tail.end > kIndexPayload)
        return false;
    if (CompareKeys(set.CurrentKey, std::strlen(set.CurrentKey), tail.key,
                    static_cast<std::size_t>(tail.keyLength)) <= 0)
        return false;
    const uint8_t* last = access->IndexBlock(tail.tail);
    if (last == nullptr || GetWord(last + kIndexPayload) != 0) return false;

    const std::size_t inTail = std::min<std::size_t>(entry.size(), kIndexPayload - tail.end);
    const std::size_t spill = entry.size() - inTail;
    plan->newChain = false;
    plan->firstNew = next;
    plan->newCount = static_cast<uint32_t>((spill + kIndexPayload - 1) / kIndexPayload);
    if (plan->newCount > 0 && next + plan->newCount - 1 > kMaxIndexBlock) return false;
    plan->changedBlocks.assign(1, tail.tail);
    plan->changed.assign(kIndexBlockSize, 0);
    std::memcpy(plan->changed.data(), last, tail.end);
    std::memcpy(plan->changed.data() + tail.end, entry.data(), inTail);
    PutWord(plan->changed.data() + kIndexPayload,
            static_cast<uint16_t>(plan->newCount > 0 ? next : 0));
    plan->newBlocks.assign(static_cast<std::size_t>(plan->newCount) * kIndexBlockSize, 0);
    for (uint32_t i = 0; i < plan->newCount; ++i) {
        uint8_t* block = plan->newBlocks.data() + static_cast<std::size_t>(i) * kIndexBlockSize;
        const std::size_t from = inTail + static_cast<std::size_t>(i) * kIndexPayload;
        std::memcpy(block, entry.data() + from,
                    std::min<std::size_t>(kIndexPayload, entry.size() - from));
        PutWord(block + kIndexPayload,
                static_cast<uint16_t>(i + 1 < plan->newCount ? next + i + 1 : 0));
    }
    plan->atTail = true;
    const bool intoNew = tail.end == kIndexPayload;
    plan->entryBlock = static_cast<uint16_t>(intoNew ? next : tail.tail);
    plan->entryOffset = static_cast<uint16_t>(intoNew ? 0 : tail.end);
    plan->tailBlock =
        static_cast<uint16_t>(plan->newCount > 0 ? next + plan->newCount - 1 : tail.tail);
    plan->tailEnd = static_cast<uint16_t>(
        plan->newCount > 0 ? spill - (plan->newCount - 1) * kIndexPayload : tail.end + inTail);
    plan->hasPrior = true;
    plan->priorBlock = tail.keyBlock;
    plan->priorOffset = tail.keyOffset;

    // What the search would have left: the chain's last entry read last,
    // the one before it as the prior entry.
    if (tail.hasPrior) {
        set.PriorBlock = tail.priorBlock;
        set.PriorOffset = tail.priorOffset;
    } else {
        set.PriorBlock = 0;
    }
    set.EntryLength = tail.keyEntryLength;
    set.EntryBlock = tail.keyBlock;
    set.EntryOffset = tail.keyOffset;
    set.CurrentBlock = set.CurrentOffset = 0;
    set.ForwardSlot = set.BackwardSlot = static_cast<uint16_t>(slot);
    return true;
}

// Remembers where the add just written ended, when it went to its chain's end.
void RememberTail(PairAccess* access, const IndexPlan& plan, int slot) {
    if (access->held == nullptr) return;
    AddTail& tail = access->held->addTail;
    tail.valid = plan.atTail;
    if (!plan.atTail) return;
    const RecordSet& set = SelectedSet;
    tail.indexWrites = access->held->index.Writes();
    tail.slot = slot;
    tail.first = access->SlotBlock(slot);
    tail.tail = plan.tailBlock;
    tail.end = plan.tailEnd;
    tail.keyLength = static_cast<int>(std::strlen(set.CurrentKey));
    std::memcpy(tail.key, set.CurrentKey, static_cast<std::size_t>(tail.keyLength) + 1);
    tail.keyBlock = plan.entryBlock;
    tail.keyOffset = plan.entryOffset;
    tail.keyEntryLength = static_cast<uint16_t>(tail.keyLength + 2);
    tail.hasPrior = plan.hasPrior;
    tail.priorBlock = plan.priorBlock;
    tail.priorOffset = plan.priorOffset;
}

uint16_t AddInsideAccess(PairAccess* access, KeySearch* search) {
    RecordSet& set = SelectedSet;
    if (!access->LoadHead()) return kStoreDamaged;
    const uint16_t dataBlock = access->DataCounter();
    const std::size_t keyLength = std::strlen(set.CurrentKey);
    static std::vector<uint8_t> entry;
    entry.assign(keyLength + 4, 0);
    PutWord(entry.data(), static_cast<uint16_t>(keyLength + 2));
    std::memcpy(entry.data() + 2, set.CurrentKey, keyLength);
    PutWord(entry.data() + 2 + keyLength, dataBlock);

    static IndexPlan index;
    int slot = SlotOfKey(set.CurrentKey);
    if (!PlanAtTail(access, entry, &index)) {
        uint16_t status = FindKey(access, search, IndexChain::kKeep);
        if (status != kStoreNotFound) return status == kStoreOk ? kStoreNotFound : status;
        status = PlanInsert(access, search, entry, &index);
        if (status != kStoreOk) return status;
        slot = search->slot;
    }
    static TextPlan text;
    uint16_t status =
        PlanRecordText(access, 0, EncodedText().buffer.data(), EncodedText().size, &text);
    if (status != kStoreOk) return status;

    std::size_t dirty = kIndexCounterOffset;
    if (index.newChain) {
        PutWord(access->head + 2 * slot, static_cast<uint16_t>(index.firstNew));
        dirty = static_cast<std::size_t>(2 * slot);
    }
    if (!access->data.AppendBlocks(dataBlock, text.appended.data(), text.appendedCount))
        return kStoreWriteError;
    if (index.newCount > 0 &&
        !access->index.AppendBlocks(index.firstNew, index.newBlocks.data(), index.newCount)) {
        access->data.CutBack(dataBlock);  // nothing refers to them yet
        return kStoreWriteError;
    }
    bool written =
        access->WriteCounters(static_cast<uint16_t>(index.firstNew + index.newCount),
                              static_cast<uint16_t>(dataBlock + text.appendedCount), dirty) &&
        WriteBlockRuns(&access->index, index.changedBlocks, index.changed);
    if (!written) return kStoreWriteError;
    RememberTail(access, index, slot);
    std::memcpy(set.EntryKey, set.CurrentKey, sizeof set.EntryKey);
    set.EntryDataBlock = dataBlock;
    set.CurrentBlock = 0;
    return kStoreOk;
}

uint16_t ReplaceInsideAccess(PairAccess* access, KeySearch* search) {
    uint16_t status = FindKey(access, search, IndexChain::kMend);
    if (status != kStoreOk) return status;
    if (!FoundExactly(*search)) return kStoreNotFound;
    if (!access->LoadHead() || SelectedSet.EntryDataBlock == 0) return kStoreDamaged;
    static TextPlan text;
    status = PlanRecordText(access, SelectedSet.EntryDataBlock, EncodedText().buffer.data(),
                            EncodedText().size, &text);
    if (status != kStoreOk) return status;
    uint16_t next = access->DataCounter();
    bool written = true;
    if (text.appendedCount > 0) {
        written = access->data.AppendBlocks(next, text.appended.data(), text.appendedCount) &&
                  access->WriteCounters(access->IndexCounter(),
                                        static_cast<uint16_t>(next + text.appendedCount));
    }
    written = written && WriteBlockRuns(&access->data, text.rewriteBlocks, text.rewritten);
    return written ? kStoreOk : kStoreWriteError;
}

// Runs change inside BeginAccess / EndAccess and records its status.
template <typename Change>
uint16_t RunChange(Change change) {
    RecordSet& set = SelectedSet;
    uint16_t status = BeginOperation();
    if (status == kStoreOk) {
        PairAccess& access = CurrentAccess();
        status = EndOperation(change(&access, &CurrentSearch()));
    }
    if (status == kStoreWriteError) StoreWriteFailed = 1;
    set.StoreStatus = status;
    return status;
}

// Encodes text for a write; false (status set) when it cannot be stored.
bool PrepareText(const char* text) {
    StoredText& stored = EncodedText();
    const std::size_t n = std::strlen(text);
    if (stored.buffer.size() < EncodedRoom(n)) stored.buffer.resize(EncodedRoom(n));
    stored.size = EncodeRecordTextInto(text, n, stored.buffer.data());
    if (stored.size == 0) {
        SelectedSet.StoreStatus = kStoreRefused;
        return false;
    }
    return true;
}

}  // namespace

void AddRecord(const char* text) {
    if (!PadCurrentKey()) {
        ReportStoreFatal();
        return;
    }
    if (static_cast<unsigned char>(SelectedSet.CurrentKey[2]) == kDeletedKeyMark) {
        SelectedSet.StoreStatus = kStoreRefused;
        return;
    }
    if (!PrepareText(text)) return;
    RunChange(AddInsideAccess);
}

void ReplaceRecord(const char* text) {
    if (!PrepareText(text)) return;
    RunChange(ReplaceInsideAccess);
}

uint16_t DeleteRecord() {
    bool marked = false;
    uint16_t status = RunChange([&marked](PairAccess* access, KeySearch* search) -> uint16_t {
        uint16_t status = FindKey(access, search, IndexChain::kMend);
        if (status != kStoreOk) return status;
        if (!FoundExactly(*search)) return kStoreNotFound;
        uint16_t block, offset;
        search->chain.Locate(search->entries.back().start + 4, &block, &offset);
        const uint8_t mark = kDeletedKeyMark;
        if (!access->index.Write(access->index.Offset(block) + offset, &mark, 1))
            return kStoreWriteError;
        marked = true;
        status = StepForward(access, search, SelectedSet.CurrentKey, IndexChain::kMend);
        if (status == kStoreOk)
            std::memcpy(SelectedSet.CurrentKey, SelectedSet.EntryKey,
                        sizeof SelectedSet.CurrentKey);
        else
            SelectedSet.CurrentBlock = 0;
        return status;
    });
    return marked ? kStoreOk : status;
}
