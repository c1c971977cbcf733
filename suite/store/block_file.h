// Block reads and writes on an open host file, for one store operation.
//
// Reads come through a read-ahead window that grows while a walk keeps
// asking for the block after the window, so a chain laid out in order
// costs a handful of reads. The file position is tracked so that
// sequential access needs no seek. Nothing here outlives the operation:
// Attach starts afresh every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BlockFile {
  public:
    // Starts work on an open handle with the given block size; atStart
    // when the handle's position is known to be at the start of the file.
    void Attach(int handle, uint32_t blockSize, bool atStart);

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

    // Exactly size bytes at offset; false on a short read or an error.
    bool Read(long long offset, void* buffer, std::size_t size);
    // Up to size bytes at offset: the number read, or -1 on an error.
    long ReadUpTo(long long offset, void* buffer, std::size_t size);
    // All size bytes at offset; false when any byte was not written.
    bool Write(long long offset, const void* buffer, std::size_t size);
    // Writes count whole blocks starting at block first.
    bool WriteBlocks(uint32_t first, const void* data, uint32_t count);

    // Byte offset of block n.
    long long Offset(uint32_t n) const { return static_cast<long long>(n - 1) * blockSize_; }

  private:
    bool SeekTo(long long offset);

    int handle_ = -1;
    uint32_t blockSize_ = 128;
    long long size_ = -1;      // -1: not asked yet
    long long position_ = -1;  // -1: unknown
    std::vector<uint8_t> window_;
    uint32_t windowFirst_ = 0;
    uint32_t windowCount_ = 0;
    uint32_t ahead_ = 0;
};

// Which block numbers a walk has passed, cleared in constant time.
class BlockMarks {
  public:
    BlockMarks() : marks_(65537, 0) {}
    void Clear();
    // Marks n; false when it was marked already.
    bool Mark(uint32_t n);
    bool Marked(uint32_t n) const { return n < marks_.size() && marks_[n] == generation_; }

  private:
    std::vector<uint32_t> marks_;
    uint32_t generation_ = 1;
};
