// The maintenance session lock MAINT.LOK: opened without following a link,
// checked to be a plain file of one link, locked on byte 0 by its open file
// description, and the holder's line written in place of what it held.
#include "suite/host/session_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "suite/host/clock.h"
#include "suite/host/files.h"
#include "suite/host/files_internal.h"

namespace host {
namespace {

// The descriptors of the session locks this process holds, by handle.
std::vector<int> held;

// The longest holder line read back.
constexpr std::size_t kMostHolderBytes = 512;

// Closes a descriptor on a way out that already has its reason (close
// leaves LastError as it is). At most the holder's line was written
// through it, which is for messages only: a failed close loses nothing.
void Discard(int fd) {
    (void)close(fd);
}

// The lock file's host path in dosDir: its name in whatever case it has.
bool LockFilePath(const char* dosDir, std::string* path) {
    std::string dos = dosDir != nullptr ? dosDir : "";
    if (!dos.empty() && dos.back() != '\\' && dos.back() != '/' && dos.back() != ':') dos += '\\';
    dos += kSessionLockName;
    return ResolveForFiles(dos.c_str(), path);
}

// Opens the lock file read-write, creating it when absent, never through a
// symbolic link and never a FIFO, device or directory (those are refused
// from a look-up first, so that none is ever opened). A descriptor or -1.
int OpenLockFile(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        const int refused = NotOwnPlainFile(st);
        if (refused != 0) return FailWith(refused);
    } else if (errno != ENOENT) {
        return FailWith(errno);
    }
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FailWith(errno);
    // What was opened is what counts: the name may have changed since the
    // look-up.
    if (fstat(fd, &st) != 0) {
        FailWith(errno);
        Discard(fd);
        return -1;
    }
    const int refused = NotOwnPlainFile(st);
    if (refused != 0) {
        FailWith(refused);
        Discard(fd);
        return -1;
    }
    return fd;
}

// The holder's line as the file holds it: up to its first line end, each
// byte that is not printable ASCII shown as '?', so that no file can send
// control sequences to the terminal the message goes to.
std::string ReadHolder(int fd) {
    char bytes[kMostHolderBytes];
    ssize_t n;
    do {
        n = pread(fd, bytes, sizeof bytes, 0);
    } while (n < 0 && errno == EINTR);
    std::string line;
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n' || c == '\r') break;
        line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return line;
}

// "KLENDO on terminal 11, process 4242 on host ws3, since 05/01/2027 09:14"
std::string HolderLine(const SessionOwner& owner) {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') std::strcpy(name, "(unknown)");
    const DateTime now = Now();
    char since[32];
    std::snprintf(since, sizeof since, "%02d/%02d/%04d %02d:%02d", now.day, now.month, now.year,
                  now.hour, now.minute);
    const char* terminal =
        owner.terminal != nullptr && owner.terminal[0] != '\0' ? owner.terminal : "(none)";
    return std::string(owner.program != nullptr ? owner.program : "") + " on terminal " + terminal +
           ", process " + std::to_string(getpid()) + " on host " + name + ", since " + since;
}

// The line in place of the file's contents: written over its start, then
// the rest cut off, so a reader sees an old line or the new one, each
// ending at its line end; then flushed. True, or false with LastError set.
bool WriteHolder(int fd, const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            FailWith(n < 0 ? errno : ENOSPC);  // no progress and no error: a full disk
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    int r;
    do {
        r = ftruncate(fd, static_cast<off_t>(text.size()));
    } while (r != 0 && errno == EINTR);
    if (r != 0 || fsync(fd) != 0) {
        FailWith(errno);
        return false;
    }
    return true;
}

int AddHeld(int fd) {
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i] < 0) {
            held[i] = fd;
            return static_cast<int>(i);
        }
    }
    held.push_back(fd);
    return static_cast<int>(held.size() - 1);
}

}  // namespace

int TakeSessionLock(const char* dosDir, const SessionOwner& owner, int* handle,
                    std::string* holder) {
    *handle = -1;
    holder->clear();
    std::string path;
    if (!LockFilePath(dosDir, &path)) return kSessionError;
    IgnoreFileSizeSignal();
    const int fd = OpenLockFile(path);
    if (fd < 0) return kSessionError;
    const int locked = LockDescriptor(fd, 0, 1, F_WRLCK);
    if (locked != kLockGranted) {
        if (locked == kLockConflict) *holder = ReadHolder(fd);
        Discard(fd);
        return locked == kLockConflict ? kSessionBusy : kSessionError;
    }
    if (!WriteHolder(fd, HolderLine(owner))) {
        Discard(fd);  // the close lets the lock go
        return kSessionError;
    }
    *handle = AddHeld(fd);
    return kSessionTaken;
}

int ReleaseSessionLock(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= held.size() || held[handle] < 0)
        return FailWith(EBADF);
    const int fd = held[handle];
    held[handle] = -1;
    // Released even when close reports an error; a retry could close a
    // descriptor opened meanwhile.
    if (close(fd) != 0) return FailWith(errno);
    return 0;
}

int SessionLockDescriptor(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= held.size() || held[handle] < 0)
        return FailWith(EBADF);
    return held[handle];
}

}  // namespace host
