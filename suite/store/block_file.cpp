// Block reads and writes on an open host file.
#include "suite/store/block_file.h"

#include <algorithm>
#include <cstring>

#include "suite/host/files.h"

namespace {

constexpr uint32_t kFirstAhead = 8;
constexpr std::size_t kWindowBytes = 64 * 1024;

}  // namespace

void BlockFile::Attach(int handle, uint32_t blockSize, bool atStart) {
    handle_ = handle;
    blockSize_ = blockSize;
    size_ = -1;
    position_ = atStart ? 0 : -1;
    windowFirst_ = 0;
    windowCount_ = 0;
    ahead_ = kFirstAhead;
}

long long BlockFile::Size() {
    if (size_ < 0) {
        long size = host::FileSize(handle_);
        size_ = size < 0 ? 0 : size;
    }
    return size_;
}

uint32_t BlockFile::FullBlocks() {
    long long blocks = Size() / blockSize_;
    return blocks > 65536 ? 65536u : static_cast<uint32_t>(blocks);
}

bool BlockFile::SeekTo(long long offset) {
    if (position_ == offset) return true;
    if (host::SeekFile(handle_, static_cast<long>(offset), host::kSeekSet) != offset) {
        position_ = -1;
        return false;
    }
    position_ = offset;
    return true;
}

long BlockFile::ReadUpTo(long long offset, void* buffer, std::size_t size) {
    if (!SeekTo(offset)) return -1;
    long got = host::ReadFile(handle_, buffer, size);
    if (got < 0) {
        position_ = -1;
        return -1;
    }
    position_ += got;
    return got;
}

bool BlockFile::Read(long long offset, void* buffer, std::size_t size) {
    return ReadUpTo(offset, buffer, size) == static_cast<long>(size);
}

bool BlockFile::Write(long long offset, const void* buffer, std::size_t size) {
    if (!SeekTo(offset)) return false;
    if (host::WriteFile(handle_, buffer, size) != static_cast<long>(size)) {
        position_ = -1;
        return false;
    }
    position_ += static_cast<long long>(size);
    if (size_ >= 0) size_ = std::max(size_, position_);
    // Keep the read-ahead window equal to the file.
    long long windowStart = Offset(windowFirst_);
    long long windowEnd = windowStart + static_cast<long long>(windowCount_) * blockSize_;
    long long from = std::max(offset, windowStart);
    long long to = std::min(offset + static_cast<long long>(size), windowEnd);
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

const uint8_t* BlockFile::Block(uint32_t n) {
    if (n < 1 || n > 65536) return nullptr;
    if (windowCount_ > 0 && n >= windowFirst_ && n - windowFirst_ < windowCount_)
        return window_.data() + static_cast<std::size_t>(n - windowFirst_) * blockSize_;
    uint32_t maxAhead = std::max<uint32_t>(1, static_cast<uint32_t>(kWindowBytes / blockSize_));
    if (windowCount_ > 0 && n == windowFirst_ + windowCount_)
        ahead_ = std::min(ahead_ * 2, maxAhead);
    else
        ahead_ = std::min(kFirstAhead, maxAhead);
    window_.resize(static_cast<std::size_t>(ahead_) * blockSize_);
    windowCount_ = 0;
    long got = ReadUpTo(Offset(n), window_.data(), window_.size());
    if (got < static_cast<long>(blockSize_)) return nullptr;
    windowFirst_ = n;
    windowCount_ = static_cast<uint32_t>(got / blockSize_);
    return window_.data();
}

void BlockMarks::Clear() {
    if (++generation_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0);
        generation_ = 1;
    }
}

bool BlockMarks::Mark(uint32_t n) {
    if (n >= marks_.size()) return false;
    if (marks_[n] == generation_) return false;
    marks_[n] = generation_;
    return true;
}
