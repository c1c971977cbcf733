// One store operation's view of the selected set's open pair: the two block
// files, and the directory with the header block read in one piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "suite/store/block_file.h"
#include "suite/store/store.h"

constexpr int kIndexPayload = kIndexBlockSize - 2;                   // 126
constexpr int kHeaderOffset = (kHeaderBlock - 1) * kIndexBlockSize;  // 1408
constexpr int kIndexCounterOffset = kHeaderOffset + 124;
constexpr int kDataCounterOffset = kHeaderOffset + 126;

inline uint16_t GetWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

struct Holding;

struct PairAccess {
    BlockFile index;
    BlockFile data;
    Holding* held = nullptr;          // the set's holding when its files are held
    uint8_t head[kNewIndexFileSize];  // directory and header block
    bool headLoaded = false;

    // Attaches to SelectedSet's open files, with nothing read yet.
    void Attach();
    // True when a read of either file failed in this operation (see
    // BlockFile::ReadFailed): what looked like a short file or damage was
    // a file that could not be read.
    bool ReadFailed() const { return index.ReadFailed() || data.ReadFailed(); }
    // Reads the directory and header; false when the index file is too short.
    bool LoadHead();
    uint16_t SlotBlock(int slot) const { return GetWord(head + 2 * slot); }
    uint16_t IndexCounter() const { return GetWord(head + kIndexCounterOffset); }
    uint16_t DataCounter() const { return GetWord(head + kDataCounterOffset); }
    // Writes head bytes [from, to) back to the index file.
    bool WriteHead(std::size_t from, std::size_t to);
    // Sets both counters in head and writes them (with anything of the
    // directory from dirtyFrom on, when dirtyFrom is below the header).
    bool WriteCounters(uint16_t nextIndex, uint16_t nextData,
                       std::size_t dirtyFrom = kIndexCounterOffset);
    // Block n of the index file when it may be read as an index block:
    // past the header and wholly inside the file; otherwise nullptr.
    const uint8_t* IndexBlock(uint32_t n) {
        return n >= kFirstIndexBlock ? index.Block(n) : nullptr;
    }
};

// The one access of the running operation.
PairAccess& CurrentAccess();

// BeginAccess, then CurrentAccess attached to the open files: kStoreOk or
// the status BeginAccess failed with.
uint16_t BeginOperation();

// EndAccess at the end of an operation that ended with status: a read
// that failed makes any status but a write error kStoreAccessFailed (the
// operation's finding rests on bytes it could not read); a failed
// write-through of held blocks makes it kStoreWriteError unless it failed
// already.
uint16_t EndOperation(uint16_t status);

// Records a failed or refused write: the status, and StoreWriteFailed.
void NoteWriteFailure();
