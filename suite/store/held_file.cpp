// One file of a held pair kept in memory between operations.
#include "suite/store/held_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "suite/host/files.h"
#include "suite/host/page_memory.h"

namespace {

constexpr std::size_t kPageBytes = 64 * 1024;
// A page the file has bytes for is read together with the pages around
// it in its group of this many bytes that are not held yet, in one read;
// Flush writes up to kPieceBytes that follows on in the file in one write.
// On a network file system every read and write is a round trip to the
// server, and a held set reads most of its files anyway.
constexpr std::size_t kReadBytes = host::kHugePageBytes;
constexpr std::size_t kPieceBytes = 1024 * 1024;

// Beyond this many page bytes in the process, clean pages of the file
// being read give way to the page it needs (a full pair's data file is
// 8 MB, its index file rarely more than a few).
constexpr std::size_t kHeldBytesLimit = 12u << 20;

std::size_t heldBytes = 0;

// Files being held, and whether pieces freed now are kept for the next
// held reads (a set's clean blocks given up whole: the next set to read
// takes their memory instead of faulting in fresh pages). Kept memory
// goes back to the system when the last held file is let go.
std::size_t filesHeld = 0;
bool keepFreedPieces = false;

}  // namespace

std::size_t HeldFile::HeldBytes() {
    return heldBytes;
}

void HeldFile::Start(int handle, uint32_t blockSize) {
    Drop();
    handle_ = handle;
    if (handle_ >= 0) ++filesHeld;
    blockSize_ = blockSize;
    pageBytes_ = std::max<std::size_t>(1, kPageBytes / blockSize) * blockSize;
    long size = host::FileSize(handle);
    size_ = diskSize_ = heldFrom_ = readable_ = size < 0 ? 0 : size;
    sizeFailed_ = size < 0;
    readFailures_ = 0;
    cutTo_ = -1;
    writeFailed_ = false;
    writes_ = 0;
}

void HeldFile::Free(Page* page) {
    recentCount_ = 0;
    if (page->bytes == nullptr) return;
    page->bytes = nullptr;
    page->piece.reset();
    page->dirtyFrom = page->dirtyTo = 0;
    heldBytes -= pageBytes_;
}

void HeldFile::Forget() {
    for (Page& page : pages_) Free(&page);
    dirty_ = 0;
}

bool HeldFile::FreeCleanPiece(std::size_t i) {
    const uint8_t* piece = pages_[i].piece.get();
    if (piece == nullptr) return false;
    // The pages read together lie next to one another and their memory
    // goes only with the last of them: they go together or not at all.
    std::size_t first = i, end = i + 1;
    while (first > 0 && pages_[first - 1].piece.get() == piece) --first;
    while (end < pages_.size() && pages_[end].piece.get() == piece) ++end;
    for (std::size_t k = first; k < end; ++k)
        if (pages_[k].dirtyTo != 0) return false;
    for (std::size_t k = first; k < end; ++k) Free(&pages_[k]);
    return true;
}

void HeldFile::DropClean() {
    keepFreedPieces = true;
    for (std::size_t i = 0; i < pages_.size(); ++i) FreeCleanPiece(i);
    keepFreedPieces = false;
}

void HeldFile::Drop() {
    Forget();
    pages_.clear();
    recentCount_ = 0;
    if (handle_ >= 0 && --filesHeld == 0) host::ReleaseKeptPageMemory();
    handle_ = -1;
}

HeldFile::Page* HeldFile::Load(std::size_t p, LoadFor use) {
    const bool counted = use == kLoadToRead;
    if (p >= pages_.size()) pages_.resize(p + 1);
    Page* page = &pages_[p];
    if (page->bytes != nullptr) return page;
    if (heldBytes + pageBytes_ > kHeldBytesLimit) {
        for (std::size_t i = 1; i < pages_.size() && heldBytes + pageBytes_ > kHeldBytesLimit; ++i)
            if (i != p) FreeCleanPiece(i);
    }
    // The piece: this page and the pages around it in its group (2 MB of
    // the file from a multiple of 2 MB) that the file has bytes for and
    // that are not held, as far as the limit allows: a pass that wanders
    // through the file still reads it in whole, aligned groups.
    const std::size_t group = std::max<std::size_t>(1, kReadBytes / pageBytes_);
    const std::size_t groupStart = p - p % group;
    const std::size_t filePages = static_cast<std::size_t>(readable_ + pageBytes_ - 1) / pageBytes_;
    std::size_t start = p;
    std::size_t count = 1;
    if (p < filePages) {
        while (start > groupStart && pages_[start - 1].bytes == nullptr &&
               heldBytes + (count + 1) * pageBytes_ <= kHeldBytesLimit) {
            --start;
            ++count;
        }
        while (start + count < groupStart + group && start + count < filePages &&
               (start + count >= pages_.size() || pages_[start + count].bytes == nullptr) &&
               heldBytes + (count + 1) * pageBytes_ <= kHeldBytesLimit)
            ++count;
    }
    const long long from = static_cast<long long>(start * pageBytes_);
    const std::size_t pieceBytes = count * pageBytes_;
    // A piece of an eighth of a group (256 KB) or more is page memory in
    // whole huge pages (in huge pages where they are asked for): a kept
    // piece where there is one of that size, else fresh from the system.
    // Smaller pieces (a small file's pages, a new block's page) come from
    // the heap, which takes again what earlier pieces gave up. Past what the
    // file holds, every piece is cleared, but a new page taken for an append
    // (see Write).
    std::shared_ptr<uint8_t[]> piece;
    if (pieceBytes >= kReadBytes / 8) {
        const std::size_t memoryBytes =
            (pieceBytes + host::kHugePageBytes - 1) / host::kHugePageBytes * host::kHugePageBytes;
        uint8_t* memory =
            static_cast<uint8_t*>(host::TakePageMemory(memoryBytes, host::PageContents::kAny));
        if (memory == nullptr) {
            if (counted) ++readFailures_;
            return nullptr;
        }
        piece = std::shared_ptr<uint8_t[]>(memory, [memoryBytes](uint8_t* bytes) {
            if (keepFreedPieces)
                host::KeepPageMemory(bytes, memoryBytes);
            else
                host::GivePageMemory(bytes, memoryBytes);
        });
    } else {
        piece = std::make_shared_for_overwrite<uint8_t[]>(pieceBytes);
    }
    const long long to = std::min(from + static_cast<long long>(pieceBytes), readable_);
    long long got = 0;
    while (from + got < to) {
        long n = host::ReadAt(handle_, piece.get() + got, static_cast<std::size_t>(to - from - got),
                              static_cast<long>(from + got));
        if (n < 0) {
            if (counted) ++readFailures_;
            return nullptr;
        }
        if (n == 0) break;  // shorter than it was: the rest reads as zeros
        got += n;
    }
    if (use != kLoadToAppend || got != 0)
        std::memset(piece.get() + got, 0, pieceBytes - static_cast<std::size_t>(got));
    if (start + count > pages_.size()) pages_.resize(start + count);
    for (std::size_t i = 0; i < count; ++i) {
        pages_[start + i].piece = piece;
        pages_[start + i].bytes = piece.get() + i * pageBytes_;
    }
    heldBytes += pieceBytes;
    return &pages_[p];
}

bool HeldFile::Checksum(long long* size, uint32_t* crc) {
    // dirty_ counts every byte written since the last flush.
    if (dirty_ != 0 || writeFailed_ || cutTo_ >= 0 || size_ != diskSize_ || sizeFailed_)
        return false;
    uint32_t sum = 0;
    for (long long at = 0; at < size_; at += static_cast<long long>(pageBytes_)) {
        const std::size_t p = static_cast<std::size_t>(at) / pageBytes_;
        const Page* page = Load(p);
        if (page == nullptr) return false;
        const long long left = size_ - at;
        sum = host::ChecksumBytes(sum, page->bytes,
                                  left < static_cast<long long>(pageBytes_)
                                      ? static_cast<std::size_t>(left)
                                      : pageBytes_);
    }
    *size = size_;
    *crc = sum;
    return true;
}

const uint8_t* HeldFile::BlockFromPage(uint32_t n) {
    if (n < 1 || n > 65536) return nullptr;
    const long long offset = static_cast<long long>(n - 1) * blockSize_;
    if (offset + blockSize_ > size_) return nullptr;
    const std::size_t p = static_cast<std::size_t>(offset) / pageBytes_;
    Page* page = Load(p);
    if (page == nullptr) return nullptr;
    const uint32_t perPage = static_cast<uint32_t>(pageBytes_ / blockSize_);
    recentFirst_ = static_cast<uint32_t>(p) * perPage;
    const long long whole = size_ / blockSize_;
    recentCount_ = static_cast<uint32_t>(
        std::min<long long>({perPage, whole - recentFirst_, 65536ll - recentFirst_}));
    recentBytes_ = page->bytes;
    return page->bytes + (static_cast<std::size_t>(offset) - p * pageBytes_);
}

bool HeldFile::Read(long long offset, void* buffer, std::size_t size) {
    if (offset < 0 || offset + static_cast<long long>(size) > size_) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const std::size_t p = static_cast<std::size_t>(offset) / pageBytes_;
        const std::size_t within = static_cast<std::size_t>(offset) - p * pageBytes_;
        const std::size_t count = std::min(size, pageBytes_ - within);
        Page* page = Load(p);
        if (page == nullptr) return false;
        std::memcpy(out, page->bytes + within, count);
        out += count;
        offset += static_cast<long long>(count);
        size -= count;
    }
    return true;
}

void HeldFile::Write(long long offset, const void* buffer, std::size_t size) {
    ++writes_;
    dirty_ += size;
    const auto* in = static_cast<const uint8_t*>(buffer);
    const long long oldSize = size_;
    // Bytes a write past the end leaves out read as zeros.
    for (long long at = oldSize; at < offset;) {
        const std::size_t p = static_cast<std::size_t>(at) / pageBytes_;
        const long long pageEnd = static_cast<long long>((p + 1) * pageBytes_);
        const long long to = std::min(pageEnd, offset);
        if (p < pages_.size() && pages_[p].bytes != nullptr)
            std::memset(pages_[p].bytes + (at - static_cast<long long>(p * pageBytes_)), 0,
                        static_cast<std::size_t>(to - at));
        at = to;
    }
    size_ = std::max(size_, offset + static_cast<long long>(size));
    while (size > 0) {
        const std::size_t p = static_cast<std::size_t>(offset) / pageBytes_;
        const std::size_t within = static_cast<std::size_t>(offset) - p * pageBytes_;
        const std::size_t count = std::min(size, pageBytes_ - within);
        // A page this write starts, past the file's bytes and the size
        // before it, is not cleared first: the write fills it from its
        // first byte, and what lies past the size is never read.
        const bool append = within == 0 && offset >= oldSize && offset >= readable_;
        Page* page = Load(p, append ? kLoadToAppend : kLoadToWrite);
        if (page == nullptr) {
            // Its bytes in the file could not be read: the write goes
            // through at once, and the page is read again when needed.
            if (!WriteOut(offset, offset + static_cast<long long>(count), in)) writeFailed_ = true;
        } else {
            std::memcpy(page->bytes + within, in, count);
            if (page->dirtyTo == 0) {
                page->dirtyFrom = within;
                page->dirtyTo = within + count;
            } else {
                page->dirtyFrom = std::min(page->dirtyFrom, within);
                page->dirtyTo = std::max(page->dirtyTo, within + count);
            }
        }
        in += count;
        offset += static_cast<long long>(count);
        size -= count;
    }
}

void HeldFile::CutBack(long long end) {
    if (end >= size_) return;
    recentCount_ = 0;
    ++writes_;
    size_ = end;
    readable_ = std::min(readable_, end);
    if (end < diskSize_ && (cutTo_ < 0 || end < cutTo_)) cutTo_ = end;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        Page& page = pages_[p];
        if (page.bytes == nullptr) continue;
        const long long start = static_cast<long long>(p * pageBytes_);
        if (start >= end) {
            Free(&page);
        } else if (start + static_cast<long long>(pageBytes_) > end) {
            const std::size_t keep = static_cast<std::size_t>(end - start);
            std::memset(page.bytes + keep, 0, pageBytes_ - keep);
            page.dirtyTo = std::min(page.dirtyTo, keep);
            if (page.dirtyFrom >= page.dirtyTo) page.dirtyFrom = page.dirtyTo = 0;
        }
    }
}

bool HeldFile::WriteOut(long long from, long long to, const uint8_t* bytes) {
    return host::WriteAt(handle_, bytes, static_cast<std::size_t>(to - from),
                         static_cast<long>(from)) == static_cast<long>(to - from);
}

bool HeldFile::WriteOutPieces(long long from, long long to, const host::WritePiece* pieces,
                              std::size_t count) {
    return host::WriteAtPieces(handle_, pieces, count, static_cast<long>(from)) ==
           static_cast<long>(to - from);
}

bool HeldFile::Run::Take(HeldFile* file, long long from, long long to, const uint8_t* bytes) {
    const std::size_t more = static_cast<std::size_t>(to - from);
    if (!pieces_.empty() && from == to_ &&
        static_cast<std::size_t>(to_ - from_) + more <= kPieceBytes &&
        pieces_.size() < kMostPieces) {
        to_ = to;  // goes on where the run ends in the file
        host::WritePiece& last = pieces_.back();
        if (static_cast<const uint8_t*>(last.bytes) + last.size == bytes)
            last.size += more;  // and in memory
        else
            pieces_.push_back({bytes, more});
        return true;
    }
    const bool ok = Write(file);
    from_ = from;
    to_ = to;
    pieces_.push_back({bytes, more});
    return ok;
}

bool HeldFile::Run::Write(HeldFile* file) {
    const bool ok =
        pieces_.empty() || file->WriteOutPieces(from_, to_, pieces_.data(), pieces_.size());
    from_ = to_ = 0;
    pieces_.clear();
    return ok;
}

bool HeldFile::Flush() {
    bool ok = !writeFailed_;
    writeFailed_ = false;
    if (ok && cutTo_ >= 0) {
        ok = host::TruncateFile(handle_, static_cast<long>(cutTo_)) == 0;
        if (ok) diskSize_ = cutTo_;
    }
    const long long oldEnd = diskSize_;
    bool partBlockLeft = false;
    // New blocks first, front to back; a write that fails leaves none.
    // Written ranges that follow each other in the file and in memory go
    // in one write.
    Run run;
    for (std::size_t p = 0; ok && p < pages_.size(); ++p) {
        const Page& page = pages_[p];
        if (page.dirtyTo == 0) continue;
        const long long start = static_cast<long long>(p * pageBytes_);
        const long long from = std::max(start + static_cast<long long>(page.dirtyFrom), oldEnd);
        const long long to = std::min(start + static_cast<long long>(page.dirtyTo), size_);
        if (from < to) ok = run.Take(this, from, to, page.bytes + (from - start));
    }
    ok = ok && run.Write(this);
    if (!ok && host::FileSize(handle_) > oldEnd &&
        host::TruncateFile(handle_, static_cast<long>(oldEnd)) != 0)
        partBlockLeft = true;
    // Then the blocks that were in the file, the header first.
    for (std::size_t p = 0; ok && p < pages_.size(); ++p) {
        const Page& page = pages_[p];
        if (page.dirtyTo == 0) continue;
        const long long start = static_cast<long long>(p * pageBytes_);
        const long long from = start + static_cast<long long>(page.dirtyFrom);
        const long long to = std::min(start + static_cast<long long>(page.dirtyTo), oldEnd);
        if (from < to) ok = run.Take(this, from, to, page.bytes + page.dirtyFrom);
    }
    ok = ok && run.Write(this);
    if (!ok) {
        Forget();
        long size = host::FileSize(handle_);
        size_ = diskSize_ = readable_ = size < 0 ? 0 : size;
        if (size < 0) sizeFailed_ = true;
        cutTo_ = -1;
        ++writes_;
        // A file the cut could not bring back to whole blocks fails its
        // next flush too, so no later write-through is taken as sound.
        writeFailed_ = partBlockLeft;
        return false;
    }
    diskSize_ = readable_ = std::max(diskSize_, size_);
    cutTo_ = -1;
    // The disk can take the bytes while the holding goes on working: the
    // flush to the disk at the end then has little left to wait for.
    if (dirty_ != 0) host::StartWriteback(handle_);
    dirty_ = 0;
    // Pages only this holding wrote are not read again as a rule (new
    // blocks): they go, but for the one the file ends in.
    const std::size_t last = size_ > 0 ? static_cast<std::size_t>(size_ - 1) / pageBytes_ : 0;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        Page& page = pages_[p];
        page.dirtyFrom = page.dirtyTo = 0;
        if (p != 0 && p != last && static_cast<long long>(p * pageBytes_) >= heldFrom_) Free(&page);
    }
    return true;
}
