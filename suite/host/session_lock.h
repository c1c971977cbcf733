// The office's maintenance session: a lock file of its own, MAINT.LOK, in
// a DOS directory, held by the one program that may reorganise, restore or
// convert that office's files at a time.
//
// The lock is an exclusive open-file-description lock on byte 0 of the
// file. It belongs to the open file, not to the process: two opens conflict
// even within one process, it holds between two mounts of a network file
// system, and it ends when the last descriptor of that open file closes,
// which a process's end does however it ends. The descriptor is
// close-on-exec, so it never passes into the program that replaces this
// one (the hand-over ends the session), but a child made by fork inherits
// it and keeps the lock for as long as it holds its copy.
//
// The file holds one line saying who holds the session (program, terminal,
// process, host, since when), written when the lock is granted and read
// back by a refused caller to name the other session. It is there for
// messages only: the lock alone decides. The file stays after the session;
// the next one takes it again.
#pragma once

#include <errno.h>

#include <string>

#include "suite/host/files.h"
#include "suite/host/last_error.h"

namespace host {

// The lock file's DOS name, found in the directory whatever its case.
inline constexpr char kSessionLockName[] = "MAINT.LOK";

// Who takes the session, for the holder line.
struct SessionOwner {
    const char* program = "";   // "KLENDO"
    const char* terminal = "";  // the terminal number, "11"
};

enum : int {
    kSessionTaken = 0,   // granted: the handle holds it
    kSessionBusy = 1,    // another open file holds it: the holder line says whose
    kSessionError = -1,  // the lock file cannot be used: LastError() says why
};

// Why a name is refused as the lock file (LastError), beside the system's
// own reasons: ELOOP a symbolic link, EISDIR a directory, kNotPlainLockFile
// a FIFO, device or socket. Such a name is never followed, opened for
// writing through or written.
constexpr int kNotPlainLockFile = kNotRegularFile;
constexpr int kLockFileHasLinks = kLinkInPlace;  // a plain file with more than one link

// Takes the session lock in dosDir ("" the working directory; "DATA\",
// "F:\OFFICE\DATA\"), creating MAINT.LOK when it is missing, without
// waiting. kSessionTaken: *handle holds the lock and the file holds the
// owner's line, written through to the disk. kSessionBusy: *holder is the
// line the file holds (one line, printable characters only; empty when the
// holder has written none yet); nothing was written. kSessionError: the
// reason in LastError(); nothing was written. *handle is -1 unless taken.
[[nodiscard]] int TakeSessionLock(const char* dosDir, const SessionOwner& owner, int* handle,
                                  std::string* holder);

// Closes the handle's descriptor, which ends the lock unless a forked child
// still holds its copy. 0, or -1 (EBADF: not a session lock handle).
[[nodiscard]] int ReleaseSessionLock(int handle);

// The host descriptor a session lock handle keeps open, or -1 (EBADF).
[[nodiscard]] int SessionLockDescriptor(int handle);

}  // namespace host
