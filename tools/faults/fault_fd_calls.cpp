// The injector's opens, closes, duplicates, reads, writes, flushes,
// truncations and locks: a call is counted when it names a path in the
// office directory or works on a descriptor opened there.
#undef _FORTIFY_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "tools/faults/fault_real.h"
#include "tools/faults/fault_state.h"

using fault::CountFd;
using fault::kClose;
using fault::kFsync;
using fault::kFtruncate;
using fault::kLock;
using fault::kOpen;
using fault::kRead;
using fault::kWrite;

namespace {

// The mode argument of an open that creates.
mode_t ModeArgument(int flags, va_list ap) {
    // The mode is read only when the flags promise one, since va_arg on an argument the caller
    // never passed is undefined. O_TMPFILE contains the O_DIRECTORY bit, so its whole mask is
    // compared: with O_RDONLY | O_DIRECTORY the masked value is non-zero but not equal to
    // O_TMPFILE, and the mode stays 0.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(ap, int))
               : 0;
}

// The common path of the descriptor-returning opens. The wrapper hands in its own name for the
// count and a closure that makes the real call, so that the real function runs only after the
// count has let it through.
template <typename Call>
int Opened(const char* function, int dirfd, const char* path, Call call) {
    // Decided once, before the call, so that counting and tracking rest on the same answer.
    const bool office = fault::InOffice(dirfd, path);
    // A non-zero Count ends the open here: the real function is not reached, so no file is created
    // or truncated. No wrapper in this file sets errno itself; the caller sees what Count left
    // there.
    if (office && fault::Count(kOpen, function, path) != 0) return -1;
    const int fd = call();
    // Tracking is what lets later calls that carry only a number be counted. A failed open has
    // nothing to track, while 0 is a valid descriptor and passes the test.
    if (office && fd >= 0) fault::Track(fd, path);
    return fd;
}

}  // namespace

// ---------------------------------------------------------------------------
// open

extern "C" int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    FAULT_REAL("open", int (*)(const char*, int, ...));
    // The mode is always passed on; it is 0 when the flags create nothing, and open ignores it
    // then. AT_FDCWD makes a relative path count from the working directory, as open itself does.
    return Opened("open", AT_FDCWD, path, [&] { return real(path, flags, mode); });
}

// Programs built for 64-bit file offsets may be linked to the names ending in 64, so each such
// name needs its own wrapper and passes on to its own real function.
extern "C" int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    FAULT_REAL("open64", int (*)(const char*, int, ...));
    return Opened("open64", AT_FDCWD, path, [&] { return real(path, flags, mode); });
}

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    FAULT_REAL("openat", int (*)(int, const char*, int, ...));
    // The same dirfd goes to the office test and to the real call, so a relative path is judged
    // from the directory it is opened in.
    return Opened("openat", dirfd, path, [&] { return real(dirfd, path, flags, mode); });
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    FAULT_REAL("openat64", int (*)(int, const char*, int, ...));
    return Opened("openat64", dirfd, path, [&] { return real(dirfd, path, flags, mode); });
}

// The mode is an ordinary parameter here, so no argument list is unpacked. The call counts in the
// same class as open.
extern "C" int creat(const char* path, mode_t mode) {
    FAULT_REAL("creat", int (*)(const char*, mode_t));
    return Opened("creat", AT_FDCWD, path, [&] { return real(path, mode); });
}

extern "C" int creat64(const char* path, mode_t mode) {
    FAULT_REAL("creat64", int (*)(const char*, mode_t));
    return Opened("creat64", AT_FDCWD, path, [&] { return real(path, mode); });
}

// The checked opens a fortified build calls.
extern "C" int __open_2(const char* path, int flags) {
    // These forms have no mode argument. Passing on to the real checked function, not to plain
    // open, keeps the C library's own test for flags that would have needed a mode.
    FAULT_REAL("__open_2", int (*)(const char*, int));
    return Opened("__open_2", AT_FDCWD, path, [&] { return real(path, flags); });
}
extern "C" int __open64_2(const char* path, int flags) {
    FAULT_REAL("__open64_2", int (*)(const char*, int));
    return Opened("__open64_2", AT_FDCWD, path, [&] { return real(path, flags); });
}
extern "C" int __openat_2(int dirfd, const char* path, int flags) {
    FAULT_REAL("__openat_2", int (*)(int, const char*, int));
    return Opened("__openat_2", dirfd, path, [&] { return real(dirfd, path, flags); });
}
extern "C" int __openat64_2(int dirfd, const char* path, int flags) {
    FAULT_REAL("__openat64_2", int (*)(int, const char*, int));
    return Opened("__openat64_2", dirfd, path, [&] { return real(dirfd, path, flags); });
}

// A stream opened on an office file counts as an open; its reads and
// writes go through the stream's own buffer and are not counted.
extern "C" FILE* fopen(const char* path, const char* how) {
    FAULT_REAL("fopen", FILE * (*)(const char*, const char*));
    // The office test comes first, so streams on other files leave the count alone. The descriptor
    // inside the stream is not handed to Track here.
    if (fault::InOffice(path) && fault::Count(kOpen, "fopen", path) != 0) return nullptr;
    return real(path, how);
}
extern "C" FILE* fopen64(const char* path, const char* how) {
    FAULT_REAL("fopen64", FILE * (*)(const char*, const char*));
    if (fault::InOffice(path) && fault::Count(kOpen, "fopen64", path) != 0) return nullptr;
    return real(path, how);
}

// ---------------------------------------------------------------------------
// close and duplicates

extern "C" int close(int fd) {
    FAULT_REAL("close", int (*)(int));
    // Counted before the real close: when the count refuses, the descriptor is still open and
    // still tracked, so a second close of it is counted again.
    if (CountFd(kClose, "close", fd) != 0) return -1;
    // The result is held back until the number is untracked. Otherwise, if office descriptor 5
    // were closed and the next socket got number 5, its reads and writes would be counted as
    // office calls.
    const int result = real(fd);
    fault::Untrack(fd);  // Linux frees the descriptor even when close reports an error
    return result;
}

// Duplicating is not counted, but the copy takes over the standing of its source: with 5 opened in
// the office and copied to 9, a write to 9 counts like a write to 5.
extern "C" int dup(int fd) {
    FAULT_REAL("dup", int (*)(int));
    const int copy = real(fd);
    if (copy >= 0) fault::TrackLike(copy, fd);
    return copy;
}

extern "C" int dup2(int fd, int to) {
    FAULT_REAL("dup2", int (*)(int, int));
    const int copy = real(fd, to);
    // TrackLike runs whatever the source is, because the number in to may have stood for another
    // file before. The kernel's silent close of that file does not pass through close above and
    // adds nothing to the close count.
    if (copy >= 0) fault::TrackLike(copy, fd);
    return copy;
}

extern "C" int dup3(int fd, int to, int flags) {
    FAULT_REAL("dup3", int (*)(int, int, int));
    const int copy = real(fd, to, flags);
    if (copy >= 0) fault::TrackLike(copy, fd);
    return copy;
}

// ---------------------------------------------------------------------------
// read and write

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    FAULT_REAL("read", ssize_t(*)(int, void*, size_t));
    // One call is one count, whatever its size. A refused read takes no bytes, so the buffer and
    // the file position are as they were.
    if (CountFd(kRead, "read", fd) != 0) return -1;
    return real(fd, buffer, size);
}

extern "C" ssize_t __read_chk(int fd, void* buffer, size_t size, size_t bufferSize) {
    FAULT_REAL("__read_chk", ssize_t(*)(int, void*, size_t, size_t));
    if (CountFd(kRead, "__read_chk", fd) != 0) return -1;
    // bufferSize is passed on so that the C library still checks size against the real buffer.
    return real(fd, buffer, size, bufferSize);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    FAULT_REAL("pread", ssize_t(*)(int, void*, size_t, off_t));
    if (CountFd(kRead, "pread", fd) != 0) return -1;
    return real(fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
    FAULT_REAL("pread64", ssize_t(*)(int, void*, size_t, off64_t));
    if (CountFd(kRead, "pread64", fd) != 0) return -1;
    return real(fd, buffer, size, offset);
}

extern "C" ssize_t __pread_chk(int fd, void* buffer, size_t size, off_t offset, size_t bufferSize) {
    FAULT_REAL("__pread_chk", ssize_t(*)(int, void*, size_t, off_t, size_t));
    if (CountFd(kRead, "__pread_chk", fd) != 0) return -1;
    return real(fd, buffer, size, offset, bufferSize);
}

extern "C" ssize_t __pread64_chk(int fd, void* buffer, size_t size, off64_t offset,
                                 size_t bufferSize) {
    FAULT_REAL("__pread64_chk", ssize_t(*)(int, void*, size_t, off64_t, size_t));
    if (CountFd(kRead, "__pread64_chk", fd) != 0) return -1;
    return real(fd, buffer, size, offset, bufferSize);
}

extern "C" ssize_t readv(int fd, const struct iovec* parts, int count) {
    FAULT_REAL("readv", ssize_t(*)(int, const struct iovec*, int));
    // The whole vector is one read: three parts in one call add one, not three.
    if (CountFd(kRead, "readv", fd) != 0) return -1;
    return real(fd, parts, count);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
    FAULT_REAL("write", ssize_t(*)(int, const void*, size_t));
    // The count comes before any byte is written, so a refused write leaves the file unchanged; a
    // short write can only come from the real call.
    if (CountFd(kWrite, "write", fd) != 0) return -1;
    return real(fd, buffer, size);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    FAULT_REAL("pwrite", ssize_t(*)(int, const void*, size_t, off_t));
    if (CountFd(kWrite, "pwrite", fd) != 0) return -1;
    return real(fd, buffer, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
    FAULT_REAL("pwrite64", ssize_t(*)(int, const void*, size_t, off64_t));
    if (CountFd(kWrite, "pwrite64", fd) != 0) return -1;
    return real(fd, buffer, size, offset);
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
    FAULT_REAL("writev", ssize_t(*)(int, const struct iovec*, int));
    // As with readv, all parts together make one counted write.
    if (CountFd(kWrite, "writev", fd) != 0) return -1;
    return real(fd, parts, count);
}

extern "C" ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
    FAULT_REAL("pwritev", ssize_t(*)(int, const struct iovec*, int, off_t));
    if (CountFd(kWrite, "pwritev", fd) != 0) return -1;
    return real(fd, parts, count, offset);
}

extern "C" ssize_t pwritev64(int fd, const struct iovec* parts, int count, off64_t offset) {
    FAULT_REAL("pwritev64", ssize_t(*)(int, const struct iovec*, int, off64_t));
    if (CountFd(kWrite, "pwritev64", fd) != 0) return -1;
    return real(fd, parts, count, offset);
}

// The kernel's copy of one file's bytes into another counts as a write of
// the file it writes into.
extern "C" ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t size,
                                   unsigned int flags) {
    FAULT_REAL("copy_file_range", ssize_t(*)(int, loff_t*, int, loff_t*, size_t, unsigned int));
    // Only out is looked at. Copying from an office file to one elsewhere adds nothing, and
    // copying between two office files adds one write and no read.
    if (CountFd(kWrite, "copy_file_range", out) != 0) return -1;
    return real(in, inAt, out, outAt, size, flags);
}

// ---------------------------------------------------------------------------
// flush and truncate

extern "C" int fsync(int fd) {
    FAULT_REAL("fsync", int (*)(int));
    if (CountFd(kFsync, "fsync", fd) != 0) return -1;
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    FAULT_REAL("fdatasync", int (*)(int));
    // Shares its class with fsync, so one call of each makes two in the same count.
    if (CountFd(kFsync, "fdatasync", fd) != 0) return -1;
    return real(fd);
}

extern "C" int ftruncate(int fd, off_t size) {
    FAULT_REAL("ftruncate", int (*)(int, off_t));
    if (CountFd(kFtruncate, "ftruncate", fd) != 0) return -1;
    return real(fd, size);
}

extern "C" int ftruncate64(int fd, off64_t size) {
    FAULT_REAL("ftruncate64", int (*)(int, off64_t));
    if (CountFd(kFtruncate, "ftruncate64", fd) != 0) return -1;
    return real(fd, size);
}

extern "C" int truncate(const char* path, off_t size) {
    FAULT_REAL("truncate", int (*)(const char*, off_t));
    // There is no descriptor to look up, so the path decides, as in fopen; the class is that of
    // ftruncate.
    if (fault::InOffice(path) && fault::Count(kFtruncate, "truncate", path) != 0) return -1;
    return real(path, size);
}

extern "C" int truncate64(const char* path, off64_t size) {
    FAULT_REAL("truncate64", int (*)(const char*, off64_t));
    if (fault::InOffice(path) && fault::Count(kFtruncate, "truncate64", path) != 0) return -1;
    return real(path, size);
}

// ---------------------------------------------------------------------------
// fcntl (locks counted, duplicates tracked), flock, lockf

namespace {

// Tells the commands that count as locks. Queries (F_GETLK, F_OFD_GETLK) are among them, as are
// unlocks, which arrive as F_SETLK with F_UNLCK.
bool LockCommand(int command) {
    switch (command) {
        case F_GETLK:
        case F_SETLK:
        case F_SETLKW:
        case F_OFD_GETLK:
        case F_OFD_SETLK:
        case F_OFD_SETLKW:
            return true;
        default:
            return false;
    }
}

// Shared by fcntl and fcntl64, each giving its own name and real function. Commands that are not
// locks go straight through uncounted.
int Fcntl(const char* function, int (*real)(int, int, ...), int fd, int command, void* argument) {
    if (LockCommand(command) && CountFd(kLock, function, fd) != 0) return -1;
    const int result = real(fd, command, argument);
    // Only for these two commands is the result a new descriptor. F_GETFL may return 2 as a set of
    // flags, and tracking that would mark standard error by mistake.
    if ((command == F_DUPFD || command == F_DUPFD_CLOEXEC) && result >= 0)
        fault::TrackLike(result, fd);
    return result;
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
    va_list ap;
    va_start(ap, command);
    // Taken as a pointer whatever the command, so that a struct flock address keeps its full
    // width; a plain number, such as the lowest descriptor for F_DUPFD, travels the same way.
    void* argument = va_arg(ap, void*);
    va_end(ap);
    FAULT_REAL("fcntl", int (*)(int, int, ...));
    return Fcntl("fcntl", real, fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...) {
    va_list ap;
    va_start(ap, command);
    void* argument = va_arg(ap, void*);
    va_end(ap);
    FAULT_REAL("fcntl64", int (*)(int, int, ...));
    return Fcntl("fcntl64", real, fd, command, argument);
}

extern "C" int flock(int fd, int operation) {
    FAULT_REAL("flock", int (*)(int, int));
    // The operation is not examined: LOCK_EX followed by LOCK_UN counts two, and a refused LOCK_UN
    // leaves the lock held.
    if (CountFd(kLock, "flock", fd) != 0) return -1;
    return real(fd, operation);
}

extern "C" int lockf(int fd, int command, off_t length) {
    FAULT_REAL("lockf", int (*)(int, int, off_t));
    // Every command counts here too, F_ULOCK and F_TEST included.
    if (CountFd(kLock, "lockf", fd) != 0) return -1;
    return real(fd, command, length);
}

extern "C" int lockf64(int fd, int command, off64_t length) {
    FAULT_REAL("lockf64", int (*)(int, int, off64_t));
    if (CountFd(kLock, "lockf64", fd) != 0) return -1;
    return real(fd, command, length);
}
