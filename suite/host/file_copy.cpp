// New files made exclusively, and whole files copied between open handles:
// a clone of the extents where the file system shares them (FICLONE), else
// an in-kernel copy (copy_file_range), else reads and writes.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "suite/host/dospath.h"
#include "suite/host/files.h"
#include "suite/host/files_internal.h"

namespace host {

namespace {

// The kernel's own copy refused for these handles (another file system,
// a network client without it): the bytes are read and written instead.
bool CopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EBADF;
}

// Copies size bytes from offset 0 of in to offset 0 of out. 0 or -1.
int CopyRange(int in, int out, long long size) {
    loff_t inAt = 0, outAt = 0;
    bool kernel = true;
    std::vector<char> buffer;
    while (inAt < size) {
        if (kernel) {
            const ssize_t n =
                copy_file_range(in, &inAt, out, &outAt, static_cast<size_t>(size - inAt), 0);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return FailWith(EIO);  // the source ended early: it changed
            if (!CopyUnsupported(errno) || inAt != 0) return FailWith(errno);
            kernel = false;
        }
        if (buffer.empty()) buffer.resize(1 << 20);
        const std::size_t want =
            static_cast<std::size_t>(std::min<long long>(size - inAt, buffer.size()));
        const ssize_t got = pread(in, buffer.data(), want, inAt);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return FailWith(errno);
        if (got == 0) return FailWith(EIO);
        ssize_t put = 0;
        while (put < got) {
            const ssize_t n = pwrite(out, buffer.data() + put, got - put, outAt + put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return FailWith(n < 0 ? errno : ENOSPC);
            put += n;
        }
        inAt += got;
        outAt += got;
    }
    return 0;
}

}  // namespace

int NotOwnPlainFile(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
    if (st.st_nlink != 1) return kLinkInPlace;
    return 0;
}

int CreateNewFile(const char* dosPath, int mode) {
    std::string path;
    if (!ResolveForFiles(dosPath, &path)) return -1;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        // Only a leftover plain file of this name alone is given up; a link,
        // a directory or a file with other names is neither followed nor
        // removed.
        const int refused = NotOwnPlainFile(st);
        if (refused != 0) return FailWith(refused);
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return FailWith(errno);
    } else if (errno != ENOENT) {
        return FailWith(errno);
    }
    IgnoreFileSizeSignal();
    return CreateExclusive(path, mode);
}

int CopyWholeFile(int fromHandle, int toHandle) {
    const int in = HostDescriptor(fromHandle), out = HostDescriptor(toHandle);
    if (in < 0 || out < 0) return FailWith(EBADF);
    struct stat st;
    if (fstat(in, &st) != 0) return FailWith(errno);
    if (ftruncate(out, 0) != 0) return FailWith(errno);
    if (ioctl(out, FICLONE, in) != 0) {
        if (CopyRange(in, out, st.st_size) != 0) return -1;
    }
    struct stat done;
    if (fstat(out, &done) != 0) return FailWith(errno);
    if (done.st_size != st.st_size) return FailWith(EIO);
    return fsync(out) == 0 ? 0 : FailWith(errno);
}

int OverwriteWholeFile(int fromHandle, int toHandle) {
    const int in = HostDescriptor(fromHandle), out = HostDescriptor(toHandle);
    if (in < 0 || out < 0) return FailWith(EBADF);
    struct stat st;
    if (fstat(in, &st) != 0) return FailWith(errno);
    IgnoreFileSizeSignal();
    if (CopyRange(in, out, st.st_size) != 0) return -1;
    if (ftruncate(out, st.st_size) != 0) return FailWith(errno);
    return fsync(out) == 0 ? 0 : FailWith(errno);
}

}  // namespace host
