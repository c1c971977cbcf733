// Record texts in the data file: planning a write of a stored text over a
// record's chain, and writing block groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "suite/store/pair_access.h"

// The buffers only grow from one plan to the next (so that nothing is
// cleared before it is written): the counts say how many blocks of them
// the plan holds.
struct TextPlan {
    std::vector<uint8_t> appended;  // whole blocks for the next free data block on
    uint32_t appendedCount = 0;
    std::vector<uint32_t> rewriteBlocks;  // blocks of the old chain overwritten
    std::vector<uint8_t> rewritten;       // their new contents, whole blocks, in that order
};

// Plans writing the stored text (end mark included) into the record whose
// chain starts at first, or as a new record at the next free data block
// when first is 0. Nothing is written. kStoreOk; kStoreDamaged when the old
// chain is damaged or the counter is impossible; kStoreWriteError when the
// text would need a block beyond kMaxDataBlock.
uint16_t PlanRecordText(PairAccess* access, uint32_t first, const uint8_t* text, std::size_t size,
                        TextPlan* plan);

// Writes blocks (whole blocks, one per number, from bytes on) to file, one
// write per run of consecutive numbers.
bool WriteBlockRuns(BlockFile* file, const std::vector<uint32_t>& numbers,
                    const std::vector<uint8_t>& bytes);
