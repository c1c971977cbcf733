// One maintenance session per office: a program that reorganises, restores
// or converts the office's files takes the session lock (host
// session_lock.h) of the working directory, and of the data directory
// where CCONF.DAT's DataPath names another one, before it looks at or
// finishes anything, and keeps it until it ends or hands over.
#pragma once

#include <string>

enum : int {
    kSessionStarted = 0,
    kSessionRefused = 1,  // another session holds the office, or a lock file cannot be used
};

// Takes the session for program ("KLENDO"; the holder line also names
// Config's terminal number, so LoadConfiguration comes first): the working
// directory's lock, then with dataDirectoryToo the data directory's when
// DataPath names a directory other than the working one (by device and
// inode). On kSessionRefused nothing is held and *refusal is the one-line
// message to show: the other session named by its holder line, or the lock
// file that cannot be used and why.
[[nodiscard]] int BeginMaintenanceSession(const char* program, bool dataDirectoryToo,
                                          std::string* refusal);

// Lets go of the session's locks (a hand-over lets go of them anyway: they
// are close-on-exec).
void EndMaintenanceSession();

// The host session lock handles the session holds: which 0 the working
// directory's, 1 the data directory's; -1 when not held. For a process
// that must keep the session beyond a fork (SessionLockDescriptor).
int MaintenanceSessionHandle(int which);
