// A walk along one index chain: its blocks' payloads taken in link order as
// one byte stream of entries, read block by block as the walk needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "suite/store/pair_access.h"

struct ChainEntry {
    std::size_t start = 0;  // stream position of the length word
    std::size_t end = 0;    // just after the entry
    uint16_t length = 0;    // the length word: key length + 2
    int keyLength = 0;
    uint8_t key[kKeyLength + 1] = {};  // zero-terminated
    uint16_t dataBlock = 0;
    bool Deleted() const { return key[2] == kDeletedKeyMark; }
};

enum ChainRead : int {
    kChainEntry,        // an entry was read
    kChainEnd,          // a zero length word, or the chain ended
    kChainDamaged,      // a bad link, a cycle, an impossible length
    kChainWriteFailed,  // the mend of an entry past the chain's end failed
};

class IndexChain {
  public:
    // How an entry that runs past the chain's last block is taken: its
    // absent bytes read as zero in both; Mend also links a new zero block
    // onto the chain and writes the counters back, Keep leaves the files.
    enum PastEnd { kMend, kKeep };

    // Starts at block first, offset (0 .. 126) into its payload. kChainEntry
    // when the block was read, kChainDamaged when it cannot be.
    ChainRead Start(PairAccess* access, uint32_t first, uint32_t offset, PastEnd pastEnd);
    void Clear();
    bool Active() const { return !numbers_.empty(); }

    // Reads the entry at the position and moves past it.
    ChainRead Next(ChainEntry* entry);

    // Loads every block still unread (bounded by the visited marks).
    ChainRead LoadAll();

    std::size_t position = 0;  // stream position of the next entry

    // Block number and offset of a stream position; a position at the end
    // of the last read block stays in that block at offset 126.
    void Locate(std::size_t pos, uint16_t* block, uint16_t* offset) const;

    // The blocks read so far, their links and their payloads.
    const std::vector<uint16_t>& Numbers() const { return numbers_; }
    const std::vector<uint16_t>& Links() const { return links_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    bool Ended() const { return ended_; }
    // Bytes of entries beyond the last block (kKeep only), read as zero.
    std::size_t PastEndBytes() const { return pastEnd_; }

  private:
    ChainRead Fill(std::size_t end);
    ChainRead Load(uint32_t n);
    ChainRead Mend();

    PairAccess* access_ = nullptr;
    PastEnd mode_ = kMend;
    std::vector<uint16_t> numbers_;
    std::vector<uint16_t> links_;
    std::vector<uint8_t> bytes_;
    bool ended_ = false;
    std::size_t pastEnd_ = 0;
    BlockMarks marks_;
};
