// Planning a record text's write over its data chain.
#include "suite/store/data_chain.h"

#include <cstring>

namespace {

// Block k of out: the chunk of text for block i, zeros after it, and the
// link. out grows to hold it when it is too short.
void PutBlock(std::vector<uint8_t>* out, uint32_t k, const uint8_t* text, std::size_t size,
              uint32_t i, uint32_t payload, uint16_t link) {
    const std::size_t at = static_cast<std::size_t>(k) * (payload + 2);
    if (out->size() < at + payload + 2) out->resize(at + payload + 2);
    uint8_t* block = out->data() + at;
    const std::size_t from = static_cast<std::size_t>(i) * payload;
    const std::size_t count = size - from < payload ? size - from : payload;
    std::memcpy(block, text + from, count);
    std::memset(block + count, 0, payload - count);
    PutWord(block + payload, link);
}

}  // namespace

uint16_t PlanRecordText(PairAccess* access, uint32_t first, const uint8_t* text, std::size_t size,
                        TextPlan* plan) {
    plan->appendedCount = 0;
    plan->rewriteBlocks.clear();
    const uint32_t payload = access->data.BlockSize() - 2u;
    const uint32_t n = static_cast<uint32_t>((size + payload - 1) / payload);
    const uint32_t next = access->DataCounter();
    if (next < 1) return kStoreDamaged;

    // Overwrite the old chain as far as it reaches.
    uint32_t i = 0;
    if (first != 0) {
        static BlockMarks marks;
        marks.Clear();
        uint32_t block = first;
        for (; i < n; ++i) {
            if (block < 1 || block >= next || !marks.Mark(block)) return kStoreDamaged;
            const uint8_t* old = access->data.Block(block);
            if (old == nullptr) return kStoreDamaged;
            uint16_t oldLink = GetWord(old + payload);
            // The block holding the old text's end must end the chain:
            // beyond it lie blocks that are not this record's.
            if (oldLink != kLastDataBlockLink &&
                (std::memchr(old, kRecordEndMark, payload) != nullptr ||
                 std::memchr(old, 0, payload) != nullptr))
                return kStoreDamaged;
            bool last = i + 1 == n;
            uint16_t link = last                            ? kLastDataBlockLink
                            : oldLink == kLastDataBlockLink ? static_cast<uint16_t>(next)
                                                            : oldLink;
            PutBlock(&plan->rewritten, static_cast<uint32_t>(plan->rewriteBlocks.size()), text,
                     size, i, payload, link);
            plan->rewriteBlocks.push_back(block);
            if (last || oldLink == kLastDataBlockLink) {
                ++i;
                break;
            }
            block = oldLink == 0 ? block + 1 : oldLink;
        }
    }

    // The rest goes at the end of the file, each block followed by the next.
    uint32_t count = n - i;
    if (count > 0 && next + count - 1 > kMaxDataBlock) return kStoreWriteError;
    for (uint32_t j = 0; i < n; ++i, ++j) {
        uint16_t link = i + 1 == n ? kLastDataBlockLink : 0;
        // A new record's first block was written as a one-block chain, so
        // its link to the second block is explicit.
        if (first == 0 && j == 0 && n > 1) link = static_cast<uint16_t>(next + 1);
        PutBlock(&plan->appended, j, text, size, i, payload, link);
    }
    plan->appendedCount = count;
    return kStoreOk;
}

bool WriteBlockRuns(BlockFile* file, const std::vector<uint32_t>& numbers,
                    const std::vector<uint8_t>& bytes) {
    const std::size_t size = file->BlockSize();
    std::size_t i = 0;
    while (i < numbers.size()) {
        std::size_t run = 1;
        while (i + run < numbers.size() && numbers[i + run] == numbers[i] + run) ++run;
        if (!file->Write(file->Offset(numbers[i]), bytes.data() + i * size, run * size))
            return false;
        i += run;
    }
    return true;
}
