// The sets whose files stay open and locked between operations (KeepOpen
// 1): for each, its two files held in memory and where the last add into
// its index ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "suite/store/held_file.h"
#include "suite/store/store.h"

// Where the chain the last add went into ends, so that the next add of a
// key after it (records arriving in store order) goes straight there
// instead of reading the chain from its start. Valid while the index file
// has had no other write since (indexWrites).
struct AddTail {
    bool valid = false;
    uint64_t indexWrites = 0;
    int slot = 0;
    uint16_t first = 0;  // the chain's first block, as the directory has it
    uint16_t tail = 0;   // its last block, whose link is 0
    uint16_t end = 0;    // offset in the tail's payload just after the last entry
    // The chain's last entry (the key added last: every live key of the
    // chain is at most this one) and the entry before it, as a search of
    // the chain finds them.
    uint8_t key[kKeyLength + 1] = {};
    int keyLength = 0;
    uint16_t keyBlock = 0, keyOffset = 0, keyEntryLength = 0;
    bool hasPrior = false;
    uint16_t priorBlock = 0, priorOffset = 0;
};

struct Holding {
    int indexHandle = -1;
    int dataHandle = -1;
    HeldFile index;
    HeldFile data;
    AddTail addTail;

    std::size_t DirtyBytes() const { return index.DirtyBytes() + data.DirtyBytes(); }
};

// Written blocks wait in memory up to this many bytes; then the next end
// of an operation writes them through.
constexpr std::size_t kWriteBehindBytes = 1024 * 1024;

// The holding of the files with these handles, or nullptr.
Holding* FindHolding(int indexHandle, int dataHandle);
// Starts holding the selected set's open files (as FindHolding when held
// already).
Holding* StartHolding(int indexHandle, int dataHandle);
// Forgets the holding of these handles, writing nothing.
void DropHolding(int indexHandle, int dataHandle);
// Writes what the holding has buffered through to its files, the data
// file first (so no index entry reaches the file before its text), and
// with toDisk on to the disk. kStoreOk, or kStoreWriteError with
// StoreWriteFailed set (after a failed data file the index file's buffered
// blocks are dropped unwritten, so the pair stays as it was flushed last).
uint16_t FlushHolding(Holding* held, bool toDisk);
