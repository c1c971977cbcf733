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
};

std::vector<uint8_t>& EncodedText() {
    static std::vector<uint8_t> text;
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

uint16_t AddInsideAccess(PairAccess* access, KeySearch* search) {
    RecordSet& set = SelectedSet;
    uint16_t status = FindKey(access, search, IndexChain::kKeep);
    if (status != kStoreNotFound) return status == kStoreOk ? kStoreNotFound : status;
    if (!access->LoadHead()) return kStoreDamaged;

    const uint16_t dataBlock = access->DataCounter();
    const std::size_t keyLength = std::strlen(set.CurrentKey);
    static std::vector<uint8_t> entry;
    entry.assign(keyLength + 4, 0);
    PutWord(entry.data(), static_cast<uint16_t>(keyLength + 2));
    std::memcpy(entry.data() + 2, set.CurrentKey, keyLength);
    PutWord(entry.data() + 2 + keyLength, dataBlock);

    static IndexPlan index;
    status = PlanInsert(access, search, entry, &index);
    if (status != kStoreOk) return status;
    static TextPlan text;
    status = PlanRecordText(access, 0, EncodedText(), &text);
    if (status != kStoreOk) return status;

    int slot = search->slot;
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
    status = PlanRecordText(access, SelectedSet.EntryDataBlock, EncodedText(), &text);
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
        status = change(&access, &CurrentSearch());
        EndAccess();
    }
    if (status == kStoreWriteError) StoreWriteFailed = 1;
    set.StoreStatus = status;
    return status;
}

// Encodes text for a write; false (status set) when it cannot be stored.
bool PrepareText(const char* text) {
    if (!EncodeRecordText(text, &EncodedText())) {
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
