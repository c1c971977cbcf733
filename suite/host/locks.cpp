// Byte-range locks on open handles.
//
// Open-file-description locks: a lock belongs to the handle that took it,
// conflicts with every other handle on the file (in this process or
// another), and is not dropped when some other descriptor of the same file
// is closed. Writes are never buffered in this layer, so data written under
// a lock is in the file before UnlockRegion returns.
#include <errno.h>
#include <fcntl.h>

#include <cstring>

#include "suite/host/files.h"
#include "suite/host/files_internal.h"

namespace host {
namespace {

int SetLock(int handle, long offset, long length, short type) {
    const int fd = HostDescriptor(handle);
    if (fd < 0) return kLockError;
    return LockDescriptor(fd, offset, length, type);
}

}  // namespace

int LockDescriptor(int fd, long offset, long length, short type) {
    if (offset < 0 || length <= 0) {  // length 0 would mean "to the end and beyond"
        FailWith(EINVAL);
        return kLockError;
    }
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;  // required for F_OFD_SETLK
    int result;
    do {
        result = fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return kLockGranted;
    int err = errno;
    FailWith(err);
    return err == EAGAIN || err == EACCES ? kLockConflict : kLockError;
}

int LockRegion(int handle, long offset, long length) {
    return SetLock(handle, offset, length, F_WRLCK);
}

int UnlockRegion(int handle, long offset, long length) {
    return SetLock(handle, offset, length, F_UNLCK);
}

}  // namespace host
