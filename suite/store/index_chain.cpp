// A walk along one index chain.
#include "suite/store/index_chain.h"

#include <cstring>

// Reads linked index blocks into one growing byte stream and cuts entries out of it. Start loads
// the first block; Next asks Fill for the bytes it needs, Fill follows links through Load, and
// Mend may add a block when an entry runs past the last one. The three vectors grow together, one
// number, one link and kIndexPayload bytes per block, and Locate depends on that to turn a stream
// position back into a block and offset.
void IndexChain::Clear() {
    numbers_.clear();
    links_.clear();
    bytes_.clear();
    ended_ = false;
    pastEnd_ = 0;
    position = 0;
}

ChainRead IndexChain::Start(PairAccess* access, uint32_t first, uint32_t offset, PastEnd pastEnd) {
    Clear();
    access_ = access;
    mode_ = pastEnd;
    // Marks belong to one walk; left over from an earlier one, they would make a good block look
    // like a cycle.
    marks_.Clear();
    if (offset > kIndexPayload) return kChainDamaged;
    ChainRead r = Load(first);
    position = offset;
    return r;
}

ChainRead IndexChain::Load(uint32_t n) {
    // A block met twice means that the links run in a circle, so this check also bounds the walk.
    if (!marks_.Mark(n)) return kChainDamaged;
    const uint8_t* block = access_->IndexBlock(n);
    if (block == nullptr) return kChainDamaged;
    numbers_.push_back(static_cast<uint16_t>(n));
    links_.push_back(GetWord(block + kIndexPayload));
    // The link is kept out of the stream, so an entry that crosses blocks lies in consecutive
    // bytes.
    bytes_.insert(bytes_.end(), block, block + kIndexPayload);
    return kChainEntry;
}

ChainRead IndexChain::Fill(std::size_t end) {
    while (bytes_.size() < end) {
        if (ended_ || numbers_.empty()) return kChainEnd;
        uint16_t link = links_.back();
        if (link == 0) {
            ended_ = true;
            return kChainEnd;
        }
        if (Load(link) != kChainEntry) return kChainDamaged;
    }
    return kChainEntry;
}

ChainRead IndexChain::LoadAll() {
    // No stream reaches this size, so Fill stops only at the last link or at damage; reaching the
    // end is the success here.
    ChainRead r = Fill(static_cast<std::size_t>(-1));
    return r == kChainDamaged ? r : kChainEntry;
}

// An entry runs past the last block: give the chain a new zero block at the
// next free index block and write the counters back.
ChainRead IndexChain::Mend() {
    if (!access_->LoadHead()) return kChainDamaged;
    uint32_t fresh = access_->IndexCounter();
    // A counter naming a block already in this chain would make the chain link back into itself.
    if (fresh < kFirstIndexBlock || marks_.Marked(fresh)) return kChainDamaged;
    if (fresh > kMaxIndexBlock) {
        NoteWriteFailure();
        return kChainWriteFailed;
    }
    uint8_t zero[kIndexBlockSize] = {};
    uint8_t link[2];
    PutWord(link, static_cast<uint16_t>(fresh));
    // The link is written last: if an earlier step fails, the chain still ends where it did and no
    // link leads to a block that was not written.
    if (!access_->index.AppendBlocks(fresh, zero, 1) ||
        !access_->WriteCounters(static_cast<uint16_t>(fresh + 1), access_->DataCounter()) ||
        !access_->index.Write(access_->index.Offset(numbers_.back()) + kIndexPayload, link, 2)) {
        NoteWriteFailure();
        return kChainWriteFailed;
    }
    marks_.Mark(fresh);
    links_.back() = static_cast<uint16_t>(fresh);
    numbers_.push_back(static_cast<uint16_t>(fresh));
    links_.push_back(0);
    bytes_.insert(bytes_.end(), kIndexPayload, 0);
    ended_ = false;
    return kChainEntry;
}

ChainRead IndexChain::Next(ChainEntry* entry) {
    if (numbers_.empty()) return kChainEnd;
    // The length word may itself straddle two blocks: at position 125 its second byte is the first
    // byte of the next payload.
    if (bytes_.size() < position + 2) {
        ChainRead r = Fill(position + 2);
        if (r != kChainEntry) return r;
    }
    uint16_t length = GetWord(bytes_.data() + position);
    // The position stays on the zero word, which is where a further entry would go.
    if (length == 0) return kChainEnd;
    int keyLength = length - 2;
    if (keyLength < 3 || keyLength > kKeyLength) return kChainDamaged;
    std::size_t end = position + 2 + length;
    entry->start = position;
    entry->end = end;
    entry->length = length;
    entry->keyLength = keyLength;
    if (bytes_.size() >= end) {
        // The whole entry is in the blocks read so far (nearly always).
        const uint8_t* at = bytes_.data() + position + 2;
        std::memcpy(entry->key, at, static_cast<std::size_t>(keyLength));
        entry->key[keyLength] = 0;
        entry->dataBlock = GetWord(at + keyLength);
        position = end;
        return kChainEntry;
    }
    // For example, length 12 at position 120 ends at 134, which is 8 bytes beyond a single block
    // of 126.
    ChainRead r = Fill(end);
    if (r == kChainDamaged) return r;
    if (r == kChainEnd) {
        if (mode_ == kMend) {
            r = Mend();
            if (r != kChainEntry) return r;
        } else {
            pastEnd_ = end - bytes_.size();
        }
    }
    uint8_t raw[kKeyLength + 2] = {};
    // In that example 4 of the 12 bytes are present when the files are kept as they are; the rest
    // of raw stays zero.
    std::size_t have = bytes_.size() > position + 2 ? bytes_.size() - position - 2 : 0;
    if (have > length) have = length;
    std::memcpy(raw, bytes_.data() + position + 2, have);
    std::memcpy(entry->key, raw, static_cast<std::size_t>(keyLength));
    entry->key[keyLength] = 0;
    entry->dataBlock = GetWord(raw + keyLength);
    position = end;
    return kChainEntry;
}

void IndexChain::Locate(std::size_t pos, uint16_t* block, uint16_t* offset) const {
    // With two blocks read, position 130 is offset 4 in the second. Position 126 is offset 0
    // there, but offset 126 of the first block while only that one is read.
    std::size_t i = pos / kIndexPayload;
    std::size_t within = pos % kIndexPayload;
    if (numbers_.empty()) {
        *block = 0;
        *offset = 0;
    } else if (i < numbers_.size()) {
        *block = numbers_[i];
        *offset = static_cast<uint16_t>(within);
    } else {
        *block = numbers_.back();
        *offset = kIndexPayload;
    }
}
