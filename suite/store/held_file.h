// One file of a held pair kept in memory between operations: the pages
// read so far, and the bytes written but not yet in the file.
//
// A set whose files stay open and locked (KeepOpen 1) is the only user of
// its pair while it holds it, so what was read once stays true and writes
// may wait. Pages are a whole number of blocks (64 KB at 128-byte blocks),
// read once when first needed, together with the pages around it in its
// group (2 MB of the file from a multiple of 2 MB) that are not held yet,
// in one read. Writes land in the pages; Flush writes them through in
// large pieces (up to 1 MB that follows on in the file in one write), first
// what lies past the file's end on disk (the new blocks), then the blocks
// in use, front to back, so the order of a direct write is kept: new
// blocks are in the file before the header counters and the blocks that
// point at them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "suite/host/files.h"

class HeldFile {
  public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { Drop(); }

    // Starts holding an open handle; its size is asked of the host.
    void Start(int handle, uint32_t blockSize);
    // Forgets every page, written or not.
    void Drop();
    // Forgets the pages holding nothing unwritten.
    void DropClean();

    long long Size() const { return size_; }
    // The bytes of block n (1-based), or nullptr when it is not wholly in
    // the file or its page could not be read. Valid until the next call.
    const uint8_t* Block(uint32_t n) {
        // Most blocks asked for lie in the page of the block asked for last.
        const uint32_t k = n - 1 - recentFirst_;
        if (k < recentCount_) return recentBytes_ + static_cast<std::size_t>(k) * blockSize_;
        return BlockFromPage(n);
    }
    // Exactly size bytes at offset; false on a short file or a read error.
    bool Read(long long offset, void* buffer, std::size_t size);
    // Takes the bytes into the pages (the file grows as a write would grow it).
    void Write(long long offset, const void* buffer, std::size_t size);
    // Cuts the file back to end bytes.
    void CutBack(long long end);

    // Reads of the file that failed since the holding began (a page that
    // could not be read), so an operation can tell a read error from a
    // block past the end; and whether the file's size could not be asked
    // when the holding began (then every block looks absent).
    uint64_t ReadFailures() const { return readFailures_; }
    bool SizeFailed() const { return sizeFailed_; }

    // Bytes written since the last flush (counted per write).
    std::size_t DirtyBytes() const { return dirty_; }
    // Writes since the holding began: a change of the file between two
    // moments shows as a change of this count.
    uint64_t Writes() const { return writes_; }
    // Writes everything written through to the file. False when a write
    // failed: whatever of it reached the file stays (new blocks are cut
    // off again), every page is forgotten and the size is asked again.
    bool Flush();

    // The file's size and CRC-32 (as host::FileChecksum gives them) from
    // the pages held, the pages not held read now. False when bytes are
    // written but not flushed (the file is not yet what the pages say), or
    // a page could not be read.
    bool Checksum(long long* size, uint32_t* crc);

    // Page bytes held by every HeldFile of the process.
    static std::size_t HeldBytes();

  private:
    struct Page {
        // Pages read together share one piece of memory, freed with the
        // last of them.
        std::shared_ptr<uint8_t[]> piece;
        uint8_t* bytes = nullptr;
        std::size_t dirtyFrom = 0;  // written range within the page
        std::size_t dirtyTo = 0;
    };
    // Bytes to write that follow each other in the file, up to 1 MB,
    // gathered into one write (copied together when they lie in separate
    // pieces of memory).
    class Run {
      public:
        // Adds [from, to) held at bytes, writing what was gathered first
        // when it does not follow on; false when that write failed.
        bool Take(HeldFile* file, long long from, long long to, const uint8_t* bytes);
        // Writes what was gathered, in one host call; false when it failed.
        bool Write(HeldFile* file);

      private:
        static constexpr std::size_t kMostPieces = 64;
        long long from_ = 0, to_ = 0;
        std::vector<host::WritePiece> pieces_;  // where [from_, to_) is held, in order
    };
    // What a page is wanted for: a read (a failed read of it is counted
    // in readFailures_), a write, or an append that starts the page past
    // the file's bytes (a new page is then left uncleared).
    enum LoadFor { kLoadToRead, kLoadToWrite, kLoadToAppend };
    // The page, read from the file when not held; nullptr when the read
    // failed.
    Page* Load(std::size_t p, LoadFor use = kLoadToRead);
    const uint8_t* BlockFromPage(uint32_t n);
    void Free(Page* page);
    // Frees the piece of memory page i shares with the pages read with it,
    // when none of them holds anything unwritten; false if not.
    bool FreeCleanPiece(std::size_t i);
    bool WriteOut(long long from, long long to, const uint8_t* bytes);
    bool WriteOutPieces(long long from, long long to, const host::WritePiece* pieces,
                        std::size_t count);
    void Forget();

    int handle_ = -1;
    uint32_t blockSize_ = 128;
    std::size_t pageBytes_ = 0;
    long long size_ = 0;        // as the operations see it
    long long diskSize_ = 0;    // as it is in the file
    long long heldFrom_ = 0;    // the size when the holding began
    long long cutTo_ = -1;      // a cut the file has still to be given
    long long readable_ = 0;    // bytes of the file a page may take from it
    bool writeFailed_ = false;  // a write that went through at once failed
    bool sizeFailed_ = false;
    uint64_t readFailures_ = 0;
    std::vector<Page> pages_;
    // The page of the block asked for last: its first block (from 0), how
    // many of its blocks the file holds whole (0: none known), its bytes.
    // Forgotten whenever a page is freed or the file is cut.
    uint32_t recentFirst_ = 0;
    uint32_t recentCount_ = 0;
    const uint8_t* recentBytes_ = nullptr;
    std::size_t dirty_ = 0;
    uint64_t writes_ = 0;
};
