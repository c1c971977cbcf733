// The protocol floor of a benchmark: the system calls every Record Store
// operation makes whatever it does, with no work of the store's own.
//
// Each operation opens both files of its pair read-write, takes the lock on
// byte 0 of each when the workstation locks, reads one block of each with a
// positioned read, releases the locks and closes both files. A loop of
// exactly that, as many times as a run makes operations, on the same files,
// is the least time the run can take while it keeps to the protocol.
// Raw system calls are used, so that nothing of the host layer or the store
// counts towards the floor.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace benchfloor {

constexpr long kFloorBlockSize = 128;
// Where the index file's header block (block 12) starts.
constexpr long kFloorHeaderOffset = 11 * kFloorBlockSize;

inline bool LockByteZero(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

inline long WholeBlocks(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return static_cast<long>(st.st_size / kFloorBlockSize);
}

// What a floor's operation makes besides the bare protocol's calls.
struct FloorExtras {
    // The calls the store's own rules add to every operation: each file is
    // opened without waiting (so that a FIFO in its place is never waited
    // on), looked at (a plain file only) and set back to waiting I/O; with
    // locks, both names are looked up once the locks are held (still the
    // files opened).
    bool checks = false;
    // The three pieces the least add writes: its data block, its index
    // entry and the index file's header block, which counts the next free
    // blocks. Each is written back with the bytes read from it, so the
    // files stay as they were.
    bool writes = false;
};

// Seconds that operations rounds of the protocol's system calls (and the
// extras) take on the pair index / data, or -1 when a call failed (or a
// file is empty). Operation i reads block i of each file, wrapping round
// at its end.
inline double FloorSeconds(const char* index, const char* data, long operations, bool locks,
                           FloorExtras extras) {
    const long indexBlocks = WholeBlocks(index);
    const long dataBlocks = WholeBlocks(data);
    if (indexBlocks == 0 || dataBlocks == 0) return -1;
    char indexBlock[kFloorBlockSize], dataBlock[kFloorBlockSize], header[kFloorBlockSize];
    if (extras.writes) {
        const int first = open(index, O_RDONLY | O_NOCTTY);
        const bool read = first >= 0 && pread(first, header, sizeof header, kFloorHeaderOffset) ==
                                            static_cast<ssize_t>(sizeof header);
        if (first >= 0) close(first);
        if (!read) return -1;
    }
    const auto openFile = [&extras](const char* path) {
        if (!extras.checks) return open(path, O_RDWR | O_NOCTTY);
        const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        struct stat st;
        if (fd >= 0 &&
            (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0)) {
            close(fd);
            return -1;
        }
        return fd;
    };
    const auto whole = [](ssize_t n) { return n == static_cast<ssize_t>(kFloorBlockSize); };
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < operations && ok; ++i) {
        const int in = openFile(index);
        const int da = openFile(data);
        ok = in >= 0 && da >= 0;
        if (ok && locks) {
            struct stat st;
            ok = LockByteZero(in, F_WRLCK) && LockByteZero(da, F_WRLCK) &&
                 (!extras.checks || (stat(index, &st) == 0 && stat(data, &st) == 0));
        }
        const off_t indexAt = (i % indexBlocks) * kFloorBlockSize;
        const off_t dataAt = (i % dataBlocks) * kFloorBlockSize;
        ok = ok && whole(pread(in, indexBlock, sizeof indexBlock, indexAt));
        ok = ok && whole(pread(da, dataBlock, sizeof dataBlock, dataAt));
        if (extras.writes) {
            ok = ok && whole(pwrite(da, dataBlock, sizeof dataBlock, dataAt));
            ok = ok && whole(pwrite(in, indexBlock, sizeof indexBlock, indexAt));
            ok = ok && whole(pwrite(in, header, sizeof header, kFloorHeaderOffset));
        }
        if (ok && locks) ok = LockByteZero(in, F_UNLCK) && LockByteZero(da, F_UNLCK);
        if (in >= 0) close(in);
        if (da >= 0) close(da);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : -1;
}

// The bare protocol: no extras.
inline double ProtocolFloorSeconds(const char* index, const char* data, long operations,
                                   bool locks) {
    return FloorSeconds(index, data, operations, locks, FloorExtras{});
}

}  // namespace benchfloor
