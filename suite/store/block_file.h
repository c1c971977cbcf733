// Block reads and writes on an open host file, for one store operation.
//
// Every read and write is positioned (no seeks). Reads come through a
// read-ahead window: the first read of an operation takes a few kilobytes
// from the block asked for, which holds a whole chain of an ordinary
// record or key prefix when its blocks lie in order, and the window grows
// while a walk keeps asking for the block after it. Nothing here outlives
// the operation: Attach starts afresh every time. A file of a held set
// (KeepOpen) is read and written through its HeldFile instead, which
// keeps its pages from one operation to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "suite/store/held_file.h"

class BlockFile {
  public:
    // Starts work on an open handle with the given block size, through
    // held when the file is held.
    void Attach(int handle, uint32_t blockSize, HeldFile* held = nullptr);

    uint32_t BlockSize() const { return blockSize_; }
    // The file's size in bytes, asked of the host the first time it is
    // needed (the walks themselves do without: a block beyond the end
    // shows as a short read).
    long long Size();
    // Blocks wholly inside the file.
    uint32_t FullBlocks();
    // True when block n (1-based) lies wholly inside the file.
    bool HasBlock(uint32_t n) { return n >= 1 && n <= FullBlocks(); }

    // The bytes of block n (1-based), or nullptr when it is not wholly in
    // the file or the read failed. Valid until the next call on this object.
    const uint8_t* Block(uint32_t n);

    // Exactly size bytes at offset; false on a short file or an error.
    bool Read(long long offset, void* buffer, std::size_t size);

    // True when a read or the size of the file failed since Attach (the
    // host refused it: a lost connection, an I/O error), as against a
    // block that is simply not in the file. A null block or a false Read
    // then means that the file could not be read, not that it is short.
    bool ReadFailed() const;
    // All size bytes at offset; false when any byte was not written.
    bool Write(long long offset, const void* buffer, std::size_t size);
    // Writes count whole blocks starting at block first.
    bool WriteBlocks(uint32_t first, const void* data, uint32_t count);
    // Writes count new blocks from block first, the next free block: no
    // block from first on belongs to anything yet. When the write fails
    // the file is cut back to end before first, so that a disk that filled
    // part way through leaves no partial block behind.
    bool AppendBlocks(uint32_t first, const void* data, uint32_t count);
    // Cuts the file back to end before block first, when it reaches past.
    void CutBack(uint32_t first);

    // Byte offset of block n.
    long long Offset(uint32_t n) const { return static_cast<long long>(n - 1) * blockSize_; }

  private:
    // Up to size bytes at offset, asking again after a short count until
    // at least want bytes came or the file ended: the count, or -1.
    long ReadAtLeast(long long offset, uint8_t* buffer, std::size_t size, std::size_t want);

    int handle_ = -1;
    HeldFile* held_ = nullptr;
    bool readFailed_ = false;
    uint64_t heldFailures_ = 0;  // held_->ReadFailures() at Attach
    uint32_t blockSize_ = 128;
    long long size_ = -1;  // -1: not asked yet
    std::vector<uint8_t> window_;
    uint32_t windowFirst_ = 0;
    uint32_t windowCount_ = 0;
    uint32_t ahead_ = 0;  // blocks the next window read asks for
};

// Which block numbers a walk has passed, cleared in constant time.
class BlockMarks {
  public:
    void Clear() {
        runFirst_ = runEnd_ = 0;
        few_ = 0;
        if (spread_) Forget();
    }
    // Marks n; false when it was marked already (or is past block 65536).
    bool Mark(uint32_t n) {
        if (n >= kNumbers) return false;
        if (!spread_) {
            // Blocks marked one after another (a chain that goes on block
            // by block) are only a run, and a few more only a short list:
            // no mark is written or read.
            if (runFirst_ == runEnd_) {
                runFirst_ = n;
                runEnd_ = n + 1;
                return true;
            }
            if (n == runEnd_ && few_ == 0) {
                ++runEnd_;
                return true;
            }
            if (n >= runFirst_ && n < runEnd_) return false;
            for (uint32_t i = 0; i < few_; ++i)
                if (fewMarks_[i] == n) return false;
            if (few_ < kFew) {
                fewMarks_[few_++] = n;
                return true;
            }
            Spread();
        }
        if (marks_[n] == generation_) return false;
        marks_[n] = generation_;
        return true;
    }
    bool Marked(uint32_t n) const {
        if (spread_) return n < kNumbers && marks_[n] == generation_;
        if (n >= runFirst_ && n < runEnd_) return true;
        for (uint32_t i = 0; i < few_; ++i)
            if (fewMarks_[i] == n) return true;
        return false;
    }

  private:
    static constexpr uint32_t kNumbers = 65537;  // block numbers 0 to 65536
    static constexpr uint32_t kFew = 32;
    // The run's and the list's blocks marked one by one, from now on (the
    // marks are made the first time: most walks never need them).
    void Spread();
    // A new generation, so that no mark is current.
    void Forget();

    std::vector<uint32_t> marks_;  // empty, or kNumbers marks
    uint32_t generation_ = 1;      // no mark holds it while spread_ is false
    // While not spread, the blocks marked: a run, and up to kFew others.
    uint32_t runFirst_ = 0, runEnd_ = 0;
    uint32_t fewMarks_[kFew];
    uint32_t few_ = 0;
    bool spread_ = false;
};
