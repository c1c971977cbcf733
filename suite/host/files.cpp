// Open files: the handle table, reading and writing in raw and text mode.
//
// Files are opened with plain open(2): nothing denies other processes, and
// no descriptor is close-on-exec, because files left open pass on to the
// program that replaces this one. Nothing is buffered here: every write goes
// straight to the descriptor, so written data is in the file before the
// caller releases a lock or closes the handle.
#include "suite/host/files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "suite/host/dospath.h"
#include "suite/host/files_internal.h"
#include "suite/render/keycodes.h"

namespace host {

FileFacts FactsOf(const struct stat& st) {
    FileFacts facts;
    facts.size = static_cast<long long>(st.st_size);
    facts.device = static_cast<unsigned long long>(st.st_dev);
    facts.inode = static_cast<unsigned long long>(st.st_ino);
    facts.links = static_cast<unsigned long>(st.st_nlink);
    facts.regular = S_ISREG(st.st_mode);
    facts.directory = S_ISDIR(st.st_mode);
    return facts;
}

namespace {

struct OpenEntry {
    int fd = -1;
    int mode = kFileRaw;
    FileFacts opened;  // what fstat said when it was opened
};

std::vector<OpenEntry> table;
int lastError = 0;
int lostAccessError = 0;  // the first lost-access error since ClearLostAccess

OpenEntry* Entry(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= table.size() || table[handle].fd < 0)
        return nullptr;
    return &table[handle];
}

int AddEntry(int fd, int mode, const struct stat& st) {
    const FileFacts opened = FactsOf(st);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].fd < 0) {
            table[i] = {fd, mode, opened};
            return static_cast<int>(i);
        }
    }
    table.push_back({fd, mode, opened});
    return static_cast<int>(table.size() - 1);
}

// Opens a host path. Only plain files are data files: a directory is
// refused as DOS refuses it, and a FIFO, device or socket in a file's place
// is refused too, since reading one could wait for ever or take bytes that
// are not the file's. The open itself does not wait (O_NONBLOCK, cleared
// again for the plain file that remains).
int OpenHost(const std::string& path, int flags, int mode) {
    IgnoreFileSizeSignal();
    int fd;
    do {
        fd = open(path.c_str(), flags | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FailWith(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return FailWith(err);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return FailWith(S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile);
    }
    // Of the status flags F_SETFL changes, the open set only O_NONBLOCK:
    // clearing them all clears it, with no call to read them first.
    if (fcntl(fd, F_SETFL, 0) != 0) {
        const int err = errno;
        close(fd);
        return FailWith(err);
    }
    return AddEntry(fd, mode, st);
}

long ReadAll(int fd, unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailWith(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            FailWith(errno);
            return false;
        }
        if (n == 0) {  // no progress and no error: treat as a full disk
            FailWith(ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Text-mode read: CR LF arrives as LF, a Ctrl-Z ends the data. Raw bytes
// are read ahead in chunks and the descriptor is moved back to just after
// the last byte used, so the file position stays a true raw offset. At a
// Ctrl-Z the position stays on it, so every later read returns 0 too.
long ReadText(int fd, unsigned char* out, std::size_t size) {
    // Reading ahead needs a seekable file; refuse a pipe before taking bytes.
    if (lseek(fd, 0, SEEK_CUR) < 0) return FailWith(errno);
    unsigned char raw[4096];
    std::size_t got = 0;
    while (got < size) {
        std::size_t want = size - got + 1;  // one more to see an LF after a CR
        if (want > sizeof raw) want = sizeof raw;
        long n = ReadAll(fd, raw, want);
        if (n < 0) return -1;
        if (n == 0) break;
        std::size_t used = 0;
        bool stop = false;
        while (used < static_cast<std::size_t>(n) && got < size) {
            unsigned char c = raw[used];
            if (c == kCtrlZ) {
                stop = true;
                break;
            }
            if (c == '\r') {
                if (used + 1 == static_cast<std::size_t>(n)) {
                    // The CR is the last byte read: decide after the next read,
                    // unless this was the end of the file.
                    if (static_cast<std::size_t>(n) == want) break;
                    out[got++] = c;
                    ++used;
                    continue;
                }
                if (raw[used + 1] == '\n') {
                    out[got++] = '\n';
                    used += 2;
                    continue;
                }
            }
            out[got++] = c;
            ++used;
        }
        if (used < static_cast<std::size_t>(n) &&
            lseek(fd, static_cast<off_t>(used) - n, SEEK_CUR) < 0)
            return FailWith(errno);
        if (stop || static_cast<std::size_t>(n) < want) break;
    }
    return static_cast<long>(got);
}

bool WriteText(int fd, const unsigned char* data, std::size_t size) {
    static unsigned char chunk[64 * 1024];  // large pieces: each write may be a round trip
    std::size_t fill = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (fill + 2 > sizeof chunk) {
            if (!WriteAll(fd, chunk, fill)) return false;
            fill = 0;
        }
        if (data[i] == '\n') chunk[fill++] = '\r';
        chunk[fill++] = data[i];
    }
    return WriteAll(fd, chunk, fill);
}

}  // namespace

int FailWith(int err) {
    lastError = err;
    if (lostAccessError == 0 && IsLostAccess(err)) lostAccessError = err;
    return -1;
}

bool IsLostAccess(int error) {
    return error == ENOTCONN || error == ESTALE || error == EIO || error == ENOLCK;
}

int LostAccessError() {
    return lostAccessError;
}

void ClearLostAccess() {
    lostAccessError = 0;
}

// A directory that could not be read on the way is an error, never "no
// other spelling": the name found might not be the file's.
bool ResolveForFiles(const char* dosPath, std::string* hostPath) {
    int error = 0;
    if (ResolveDosPathChecked(dosPath, hostPath, &error)) return true;
    FailWith(error != 0 ? error : ENXIO);
    return false;
}

void IgnoreFileSizeSignal() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

int CreateExclusive(const std::string& hostPath, int mode) {
    return OpenHost(hostPath, O_RDWR | O_CREAT | O_EXCL, mode);
}

// The name as spelt is tried first: it is what the case-insensitive match
// gives whenever it exists, and opening it costs no directory lookups. Only
// a name missing as spelt (ENOENT) is looked up in other cases; every other
// failure of the exact name is what the match would end with too.
int OpenFile(const char* dosPath, int access, int mode) {
    const int flags = access == kFileReadWrite ? O_RDWR : O_RDONLY;
    std::string exact;
    if (!ExactHostPath(dosPath, &exact)) return FailWith(ENXIO);
    int handle = OpenHost(exact, flags, mode);
    if (handle >= 0 || lastError != ENOENT) return handle;
    std::string path;
    if (!ResolveForFiles(dosPath, &path)) return -1;
    return OpenHost(path, flags, mode);
}

int CreateFile(const char* dosPath, int mode, bool truncate) {
    std::string path;
    if (!ResolveForFiles(dosPath, &path)) return -1;
    return OpenHost(path, O_RDWR | O_CREAT | (truncate ? O_TRUNC : 0), mode);
}

long ReadFile(int handle, void* buffer, std::size_t size) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    auto* out = static_cast<unsigned char*>(buffer);
    if (e->mode == kFileText) return ReadText(e->fd, out, size);
    return ReadAll(e->fd, out, size);
}

long WriteFile(int handle, const void* buffer, std::size_t size) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    IgnoreFileSizeSignal();
    const auto* data = static_cast<const unsigned char*>(buffer);
    bool ok = e->mode == kFileText ? WriteText(e->fd, data, size) : WriteAll(e->fd, data, size);
    return ok ? static_cast<long>(size) : -1;
}

long ReadAt(int handle, void* buffer, std::size_t size, long offset) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    if (e->mode != kFileRaw || offset < 0) return FailWith(EINVAL);
    ssize_t n;
    do {
        n = pread(e->fd, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FailWith(errno);
    return static_cast<long>(n);
}

long WriteAt(int handle, const void* buffer, std::size_t size, long offset) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    if (e->mode != kFileRaw || offset < 0) return FailWith(EINVAL);
    IgnoreFileSizeSignal();
    const auto* data = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(e->fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailWith(errno);
        if (n == 0) return FailWith(ENOSPC);  // no progress and no error: a full disk
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(size);
}

long WriteAtPieces(int handle, const WritePiece* pieces, std::size_t count, long offset) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    if (e->mode != kFileRaw || offset < 0) return FailWith(EINVAL);
    IgnoreFileSizeSignal();
    constexpr std::size_t kMostParts = 64;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) total += pieces[i].size;
    // The piece and the bytes of it that the next call starts at.
    std::size_t piece = 0, within = 0, done = 0;
    while (done < total) {
        iovec parts[kMostParts];
        int n = 0;
        for (std::size_t i = piece; i < count && n < static_cast<int>(kMostParts); ++i) {
            const std::size_t skip = i == piece ? within : 0;
            if (pieces[i].size == skip) continue;
            parts[n].iov_base = const_cast<unsigned char*>(
                static_cast<const unsigned char*>(pieces[i].bytes) + skip);
            parts[n].iov_len = pieces[i].size - skip;
            ++n;
        }
        ssize_t wrote = pwritev(e->fd, parts, n, static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return FailWith(errno);
        if (wrote == 0) return FailWith(ENOSPC);  // no progress and no error: a full disk
        done += static_cast<std::size_t>(wrote);
        // Past the pieces the call wrote whole.
        std::size_t left = static_cast<std::size_t>(wrote);
        while (piece < count && left >= pieces[piece].size - within) {
            left -= pieces[piece].size - within;
            ++piece;
            within = 0;
        }
        within += left;
    }
    return static_cast<long>(total);
}

int TruncateFile(int handle, long size) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    if (size < 0) return FailWith(EINVAL);
    int r;
    do {
        r = ftruncate(e->fd, static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : FailWith(errno);
}

long SeekFile(int handle, long offset, int whence) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    if (whence != kSeekSet && whence != kSeekCur && whence != kSeekEnd) return FailWith(EINVAL);
    int how = whence == kSeekSet ? SEEK_SET : whence == kSeekCur ? SEEK_CUR : SEEK_END;
    off_t at = lseek(e->fd, static_cast<off_t>(offset), how);
    if (at < 0) return FailWith(errno);
    return static_cast<long>(at);
}

int FlushFile(int handle) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    if (fsync(e->fd) != 0) return FailWith(errno);
    return 0;
}

void StartWriteback(int handle) {
    OpenEntry* e = Entry(handle);
    // Where the file system has no such request (or the call fails), the
    // flush does all the work as before.
    if (e != nullptr) (void)sync_file_range(e->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int CloseFile(int handle) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    int fd = e->fd;
    e->fd = -1;
    // The descriptor is released even when close reports an error; a retry
    // could close a descriptor opened meanwhile by someone else.
    if (close(fd) != 0) return FailWith(errno);
    return 0;
}

void CloseAllFiles() {
    for (std::size_t i = 0; i < table.size(); ++i)
        // Used on the way out of the program: there is nobody left to tell.
        if (table[i].fd >= 0) (void)CloseFile(static_cast<int>(i));
}

long FileSize(int handle) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    struct stat st;
    if (fstat(e->fd, &st) != 0) return FailWith(errno);
    return static_cast<long>(st.st_size);
}

int FileIdentity(int handle, FileFacts* facts) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    *facts = e->opened;
    return 0;
}

int HostDescriptor(int handle) {
    OpenEntry* e = Entry(handle);
    if (e == nullptr) return FailWith(EBADF);
    return e->fd;
}

int LastError() {
    return lastError;
}

}  // namespace host
