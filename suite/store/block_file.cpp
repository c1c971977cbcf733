// Block reads and writes on an open host file.
#include "suite/store/block_file.h"

#include <algorithm>
#include <cstring>

#include "suite/host/files.h"

namespace {

// The first read of an operation takes this much; consecutive blocks
// beyond it double the window up to kWindowBytes. A few kilobytes cost
// hardly more than one block to read and hold most chains whole. A chain
// that jumps past the window has its blocks spread among other chains', so
// the read at the jump takes less.
constexpr std::size_t kFirstWindowBytes = 4 * 1024;
constexpr std::size_t kJumpWindowBytes = 1024;
constexpr std::size_t kWindowBytes = 64 * 1024;

uint32_t BlocksIn(std::size_t bytes, uint32_t blockSize) {
    return std::max<uint32_t>(1, static_cast<uint32_t>(bytes / blockSize));
}

}  // namespace

void BlockFile::Attach(int handle, uint32_t blockSize, HeldFile* held) {
    handle_ = handle;
    held_ = held;
    readFailed_ = false;
    heldFailures_ = held != nullptr ? held->ReadFailures() : 0;
    blockSize_ = blockSize;
    size_ = -1;
    windowFirst_ = 0;
    windowCount_ = 0;
    ahead_ = BlocksIn(kFirstWindowBytes, blockSize);
}

long long BlockFile::Size() {
    if (held_ != nullptr) return held_->Size();
    if (size_ < 0) {
        long size = host::FileSize(handle_);
        if (size < 0) readFailed_ = true;
        size_ = size < 0 ? 0 : size;
    }
    return size_;
}

uint32_t BlockFile::FullBlocks() {
    long long blocks = Size() / blockSize_;
    return blocks > 65536 ? 65536u : static_cast<uint32_t>(blocks);
}

long BlockFile::ReadAtLeast(long long offset, uint8_t* buffer, std::size_t size, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        long n = host::ReadAt(handle_, buffer + got, size - got, static_cast<long>(offset + got));
        if (n < 0) {
            readFailed_ = true;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool BlockFile::Read(long long offset, void* buffer, std::size_t size) {
    if (held_ != nullptr) return held_->Read(offset, buffer, size);
    return ReadAtLeast(offset, static_cast<uint8_t*>(buffer), size, size) ==
           static_cast<long>(size);
}

bool BlockFile::ReadFailed() const {
    if (held_ != nullptr) return held_->SizeFailed() || held_->ReadFailures() != heldFailures_;
    return readFailed_;
}

bool BlockFile::Write(long long offset, const void* buffer, std::size_t size) {
    if (held_ != nullptr) {
        held_->Write(offset, buffer, size);
        return true;
    }
    if (host::WriteAt(handle_, buffer, size, static_cast<long>(offset)) != static_cast<long>(size))
        return false;
    long long end = offset + static_cast<long long>(size);
    if (size_ >= 0) size_ = std::max(size_, end);
    // Keep the read-ahead window equal to the file.
    long long windowStart = Offset(windowFirst_);
    long long windowEnd = windowStart + static_cast<long long>(windowCount_) * blockSize_;
    long long from = std::max(offset, windowStart);
    long long to = std::min(end, windowEnd);
    if (windowCount_ > 0 && from < to) {
        std::memcpy(window_.data() + (from - windowStart),
                    static_cast<const uint8_t*>(buffer) + (from - offset),
                    static_cast<std::size_t>(to - from));
    }
    return true;
}

bool BlockFile::WriteBlocks(uint32_t first, const void* data, uint32_t count) {
    return Write(Offset(first), data, static_cast<std::size_t>(count) * blockSize_);
}

bool BlockFile::AppendBlocks(uint32_t first, const void* data, uint32_t count) {
    if (WriteBlocks(first, data, count)) return true;
    CutBack(first);
    return false;
}

void BlockFile::CutBack(uint32_t first) {
    long long end = Offset(first);
    if (held_ != nullptr) return held_->CutBack(end);
    size_ = -1;
    if (Size() > end && host::TruncateFile(handle_, static_cast<long>(end)) == 0) size_ = end;
    // Nothing of the window lies past the cut unless it was read there.
    if (windowCount_ > 0 && windowFirst_ + windowCount_ > first)
        windowCount_ = windowFirst_ >= first ? 0 : first - windowFirst_;
}

const uint8_t* BlockFile::Block(uint32_t n) {
    if (held_ != nullptr) return held_->Block(n);
    if (n < 1 || n > 65536) return nullptr;
    if (windowCount_ > 0 && n >= windowFirst_ && n - windowFirst_ < windowCount_)
        return window_.data() + static_cast<std::size_t>(n - windowFirst_) * blockSize_;
    if (windowCount_ == 0)
        ahead_ = BlocksIn(kFirstWindowBytes, blockSize_);
    else if (n == windowFirst_ + windowCount_)
        ahead_ = std::min(ahead_ * 2, BlocksIn(kWindowBytes, blockSize_));
    else
        ahead_ = BlocksIn(kJumpWindowBytes, blockSize_);
    window_.resize(static_cast<std::size_t>(ahead_) * blockSize_);
    windowCount_ = 0;
    // One read normally; a count short of the block asked for is asked
    // again, since only the end of the file may cut it.
    long got = ReadAtLeast(Offset(n), window_.data(), window_.size(), blockSize_);
    if (got < static_cast<long>(blockSize_)) return nullptr;
    windowFirst_ = n;
    windowCount_ = static_cast<uint32_t>(got / blockSize_);
    return window_.data();
}

void BlockMarks::Spread() {
    if (marks_.empty()) marks_.assign(kNumbers, 0);
    for (uint32_t n = runFirst_; n < runEnd_; ++n) marks_[n] = generation_;
    for (uint32_t i = 0; i < few_; ++i) marks_[fewMarks_[i]] = generation_;
    spread_ = true;
}

void BlockMarks::Forget() {
    spread_ = false;
    if (++generation_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0);
        generation_ = 1;
    }
}
