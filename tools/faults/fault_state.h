// The fault injector's state: its settings from the environment, which
// calls concern the office directory (by path or by a descriptor opened
// there), the per-class call counts, and the one call that is made to fail.
//
// Settings (all read once, at the first intercepted call):
//   FAULT_DIR     the office directory; without it nothing is counted
//   FAULT_OP      the class of call to fail: open close read write fsync
//                 rename link unlink stat ftruncate readdir lock
//   FAULT_AT      the number (from 1) of the counted call of that class
//   FAULT_MODE    ENOSPC, EIO, ENOTCONN, ESTALE or ENOLCK (the call returns
//                 -1 with that errno and is not made) or kill (SIGKILL just
//                 before the call)
//   FAULT_COUNTS  a file that gets one line of counts at exit and before
//                 every exec: "pid=P open=N close=N ..."
//   FAULT_REPORT  a file that gets one line naming the call made to fail
// A program started by this one (exec or spawn) counts nothing: exec gets
// an environment without the injector, and a spawned child sees that it is
// not the process the settings were made for (FAULT_OWNER).
#pragma once

#include <sys/types.h>

namespace fault {

enum Op : int {
    kOpen,
    kClose,
    kRead,
    kWrite,
    kFsync,
    kRename,
    kLink,
    kUnlink,
    kStat,
    kFtruncate,
    kReaddir,
    kLock,
    kOpCount
};

// True when the path, relative to dirfd (AT_FDCWD for the working
// directory), names the office directory or something inside it.
bool InOffice(int dirfd, const char* path);
bool InOffice(const char* path);

// Descriptors opened on the office's files, with the path they were opened
// by (for the report).
bool Tracked(int fd);
void Track(int fd, const char* path);
void TrackLike(int newFd, int oldFd);  // a duplicate of oldFd
void Untrack(int fd);

// Directory streams on a tracked descriptor (the stream's own).
bool TrackedDir(const void* dir);
void TrackDir(const void* dir, int fd);
void UntrackDir(const void* dir);  // and its descriptor

// Counts one call of the class that concerns the office. 0: make the call.
// -1: this is the call to fail; errno is set and the call must not be made.
// In kill mode the process ends here instead.
int Count(Op op, const char* function, const char* what);
// The same for a call on a tracked descriptor (what = its path).
int CountFd(Op op, const char* function, int fd);

// Appends the counts line to FAULT_COUNTS (before an exec and at exit).
void WriteCounts();

// The environment for a program this one starts: envp without the FAULT_
// settings and without this library in LD_PRELOAD. Allocated; never freed
// (an exec either replaces the process or fails rarely).
char** ChildEnvironment(char* const envp[]);

}  // namespace fault
