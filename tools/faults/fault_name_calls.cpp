// The injector's renames, links, deletes, every form of stat and the
// directory reads: a call is counted when a path it names lies in the
// office directory, or it works on a descriptor or directory stream opened
// there.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "tools/faults/fault_real.h"
#include "tools/faults/fault_state.h"

using fault::Count;
using fault::CountFd;
using fault::InOffice;
using fault::kClose;
using fault::kLink;
using fault::kReaddir;
using fault::kRename;
using fault::kStat;
using fault::kUnlink;

namespace {

// A call naming a path relative to dirfd: counted when the path is in the
// office, or when it is empty with AT_EMPTY_PATH and dirfd is tracked.
int CountAt(fault::Op op, const char* function, int dirfd, const char* path, int flags) {
    // With AT_EMPTY_PATH and an empty path the call works on dirfd itself, so the descriptor table
    // decides and the report gets the path the descriptor was tracked under. AT_FDCWD is no entry
    // in that table. It falls through to InOffice, where an empty path adds nothing and the
    // working directory itself is tested.
    if (path != nullptr && path[0] == '\0' && (flags & AT_EMPTY_PATH) != 0 && dirfd != AT_FDCWD)
        return CountFd(op, function, dirfd);
    // Zero means the caller goes on to the real function, which is also the answer for a path
    // outside the office. Any other result means errno is set and the real call must be left out.
    return InOffice(dirfd, path) ? Count(op, function, path) : 0;
}

// A call naming two paths: counted once when either is in the office.
int CountTwo(fault::Op op, const char* function, int fromDir, const char* from, int toDir,
             const char* to) {
    // Returning here keeps a rename within the office to one count. For A to B with both inside,
    // the class number rises by one and the report names A; the target is looked at only when the
    // source lies outside.
    if (InOffice(fromDir, from)) return Count(op, function, from);
    if (InOffice(toDir, to)) return Count(op, function, to);
    return 0;
}

}  // namespace

// The stat entry points older programs call.
extern "C" {
int __xstat(int version, const char* path, struct stat* st);
int __xstat64(int version, const char* path, struct stat64* st);
int __lxstat(int version, const char* path, struct stat* st);
int __lxstat64(int version, const char* path, struct stat64* st);
int __fxstat(int version, int fd, struct stat* st);
int __fxstat64(int version, int fd, struct stat64* st);
int __fxstatat(int version, int dirfd, const char* path, struct stat* st, int flags);
int __fxstatat64(int version, int dirfd, const char* path, struct stat64* st, int flags);
}

// ---------------------------------------------------------------------------
// rename, link, unlink

extern "C" int rename(const char* from, const char* to) {
    // The lookup runs once, on the first call, because the pointer is a static local. It asks for
    // the next definition after this library's own; calling rename by name here would come
    // straight back into this function.
    FAULT_REAL("rename", int (*)(const char*, const char*));
    // Plain rename has no directory arguments, so both names are resolved against the working
    // directory, just as the real call does.
    if (CountTwo(kRename, "rename", AT_FDCWD, from, AT_FDCWD, to) != 0) return -1;
    return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    FAULT_REAL("renameat", int (*)(int, const char*, int, const char*));
    if (CountTwo(kRename, "renameat", fromDir, from, toDir, to) != 0) return -1;
    return real(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    FAULT_REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned int));
    // The flags play no part in the decision: an exchange or a no-replace rename takes one number
    // in the rename class like a plain one.
    if (CountTwo(kRename, "renameat2", fromDir, from, toDir, to) != 0) return -1;
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int link(const char* from, const char* to) {
    FAULT_REAL("link", int (*)(const char*, const char*));
    if (CountTwo(kLink, "link", AT_FDCWD, from, AT_FDCWD, to) != 0) return -1;
    return real(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    FAULT_REAL("linkat", int (*)(int, const char*, int, const char*, int));
    // Flags are not passed on to CountTwo. An empty source name is therefore judged by where
    // fromDir's link under /proc/self/fd points, not by the descriptor table.
    if (CountTwo(kLink, "linkat", fromDir, from, toDir, to) != 0) return -1;
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int unlink(const char* path) {
    FAULT_REAL("unlink", int (*)(const char*));
    // The order of the two tests matters, since Count raises the counter as a side effect. Asking
    // InOffice first keeps paths outside the office from shifting the number at which the chosen
    // call falls.
    if (InOffice(path) && Count(kUnlink, "unlink", path) != 0) return -1;
    return real(path);
}

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
    FAULT_REAL("unlinkat", int (*)(int, const char*, int));
    // Removing a directory with AT_REMOVEDIR takes a number from the same class as removing a
    // file, because the flags are not examined.
    if (InOffice(dirfd, path) && Count(kUnlink, "unlinkat", path) != 0) return -1;
    return real(dirfd, path, flags);
}

extern "C" int remove(const char* path) {
    FAULT_REAL("remove", int (*)(const char*));
    // remove shares the counter of unlink and unlinkat, so an unlink followed by a remove are
    // numbers 1 and 2 of one class. The function name in the report tells them apart.
    if (InOffice(path) && Count(kUnlink, "remove", path) != 0) return -1;
    return real(path);
}

// ---------------------------------------------------------------------------
// stat

#define FAULT_PATH_STAT(name, type)                                        \
    extern "C" int name(const char* path, type* st) {                      \
        FAULT_REAL(#name, int (*)(const char*, type*));                    \
        if (InOffice(path) && Count(kStat, #name, path) != 0) return -1;   \
        return real(path, st);                                             \
    }
// No path has to be resolved here. CountFd gives 0 for an untracked descriptor, so such calls pass
// through without using up a number.
#define FAULT_FD_STAT(name, type)                                          \
    extern "C" int name(int fd, type* st) {                                \
        FAULT_REAL(#name, int (*)(int, type*));                            \
        if (CountFd(kStat, #name, fd) != 0) return -1;                     \
        return real(fd, st);                                               \
    }
// The flags must reach CountAt, because fstatat(fd, "", st, AT_EMPTY_PATH) is an fstat in disguise
// and has to be judged by its descriptor.
#define FAULT_AT_STAT(name, type)                                                 \
    extern "C" int name(int dirfd, const char* path, type* st, int flags) {       \
        FAULT_REAL(#name, int (*)(int, const char*, type*, int));                 \
        if (CountAt(kStat, #name, dirfd, path, flags) != 0) return -1;            \
        return real(dirfd, path, st, flags);                                      \
    }
// The version argument only tells the real function which struct layout is wanted, so it is handed
// on untouched and has no bearing on the count.
#define FAULT_XSTAT(name, type)                                                \
    extern "C" int name(int version, const char* path, type* st) {             \
        FAULT_REAL(#name, int (*)(int, const char*, type*));                   \
        if (InOffice(path) && Count(kStat, #name, path) != 0) return -1;       \
        return real(version, path, st);                                        \
    }
#define FAULT_FXSTAT(name, type)                                               \
    extern "C" int name(int version, int fd, type* st) {                       \
        FAULT_REAL(#name, int (*)(int, int, type*));                           \
        if (CountFd(kStat, #name, fd) != 0) return -1;                         \
        return real(version, fd, st);                                          \
    }
#define FAULT_FXSTATAT(name, type)                                                        \
    extern "C" int name(int version, int dirfd, const char* path, type* st, int flags) {  \
        FAULT_REAL(#name, int (*)(int, int, const char*, type*, int));                    \
        if (CountAt(kStat, #name, dirfd, path, flags) != 0) return -1;                    \
        return real(version, dirfd, path, st, flags);                                     \
    }

// Each use defines a whole function with its own static pointer; the name given serves as both the
// lookup key and the report text. One macro can serve stat and lstat alike because InOffice
// compares path text and does not follow a symbolic link named in it.
FAULT_PATH_STAT(stat, struct stat)
FAULT_PATH_STAT(stat64, struct stat64)
FAULT_PATH_STAT(lstat, struct stat)
FAULT_PATH_STAT(lstat64, struct stat64)
FAULT_FD_STAT(fstat, struct stat)
FAULT_FD_STAT(fstat64, struct stat64)
FAULT_AT_STAT(fstatat, struct stat)
FAULT_AT_STAT(fstatat64, struct stat64)
FAULT_XSTAT(__xstat, struct stat)
FAULT_XSTAT(__xstat64, struct stat64)
FAULT_XSTAT(__lxstat, struct stat)
FAULT_XSTAT(__lxstat64, struct stat64)
FAULT_FXSTAT(__fxstat, struct stat)
FAULT_FXSTAT(__fxstat64, struct stat64)
FAULT_FXSTATAT(__fxstatat, struct stat)
FAULT_FXSTATAT(__fxstatat64, struct stat64)
// The free space of the office's file system counts as a stat.
FAULT_PATH_STAT(statvfs, struct statvfs)
FAULT_PATH_STAT(statvfs64, struct statvfs64)
FAULT_FD_STAT(fstatvfs, struct statvfs)
FAULT_FD_STAT(fstatvfs64, struct statvfs64)

extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask,
                     struct statx* st) {
    FAULT_REAL("statx", int (*)(int, const char*, int, unsigned int, struct statx*));
    // statx takes its flags before the mask, unlike fstatat where they come last, so it is written
    // out instead of using the macro.
    if (CountAt(kStat, "statx", dirfd, path, flags) != 0) return -1;
    return real(dirfd, path, flags, mask, st);
}

// ---------------------------------------------------------------------------
// directories: opening, reading (the readdir class) and closing (a close)

extern "C" DIR* opendir(const char* path) {
    FAULT_REAL("opendir", DIR* (*)(const char*));
    // The answer is kept because it is needed twice: for counting before the real call, and for
    // tracking after it.
    const bool office = InOffice(path);
    // Opening takes a number in the readdir class. Listing an empty directory thus uses four: the
    // opendir, the entries "." and "..", and the read that finds the end.
    if (office && Count(kReaddir, "opendir", path) != 0) return nullptr;
    DIR* dir = real(path);
    if (office && dir != nullptr) {
        // Both tables are needed. The descriptor entry lets CountFd count later reads and supplies
        // the path for the report, while the stream entry lets closedir find and clear the pair.
        fault::Track(dirfd(dir), path);
        fault::TrackDir(dir, dirfd(dir));
    }
    return dir;
}

extern "C" DIR* fdopendir(int fd) {
    FAULT_REAL("fdopendir", DIR* (*)(int));
    if (CountFd(kReaddir, "fdopendir", fd) != 0) return nullptr;
    DIR* dir = real(fd);
    // A successful fdopendir hands fd over to the stream. Recording the pair lets closedir drop
    // the descriptor's entry too; after a failure fd still belongs to the caller and its entry
    // stays.
    if (dir != nullptr && fault::Tracked(fd)) fault::TrackDir(dir, fd);
    return dir;
}

extern "C" struct dirent* readdir(DIR* dir) {
    FAULT_REAL("readdir", struct dirent* (*)(DIR*));
    // A null return with errno set is how readdir reports an error, as opposed to the end of the
    // directory, where errno is left alone. The read that finds the end is counted as well.
    if (fault::TrackedDir(dir) && CountFd(kReaddir, "readdir", dirfd(dir)) != 0) return nullptr;
    return real(dir);
}

extern "C" struct dirent64* readdir64(DIR* dir) {
    FAULT_REAL("readdir64", struct dirent64* (*)(DIR*));
    if (fault::TrackedDir(dir) && CountFd(kReaddir, "readdir64", dirfd(dir)) != 0)
        return nullptr;
    return real(dir);
}

extern "C" int readdir_r(DIR* dir, struct dirent* entry, struct dirent** result) {
    FAULT_REAL("readdir_r", int (*)(DIR*, struct dirent*, struct dirent**));
    // Unlike its neighbours, readdir_r returns the error number itself, so the errno that Count
    // has set becomes the return value.
    if (fault::TrackedDir(dir) && CountFd(kReaddir, "readdir_r", dirfd(dir)) != 0) {
        *result = nullptr;
        return errno;
    }
    return real(dir, entry, result);
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
    FAULT_REAL("getdents64", ssize_t (*)(int, void*, size_t));
    // This call takes a bare descriptor, so the stream table is not consulted; being tracked is
    // enough. One call counts once, however many entries it fills in.
    if (CountFd(kReaddir, "getdents64", fd) != 0) return -1;
    return real(fd, buffer, size);
}

extern "C" int closedir(DIR* dir) {
    FAULT_REAL("closedir", int (*)(DIR*));
    if (fault::TrackedDir(dir)) {
        // dirfd needs a live stream, so counting must come before the real close. On an injected
        // failure the stream stays open and tracked, and a second closedir is counted again.
        if (CountFd(kClose, "closedir", dirfd(dir)) != 0) return -1;
        // The entries must go before the real close. Afterwards the descriptor number and the
        // stream's address can be reused for something outside the office, which would then be
        // counted.
        fault::UntrackDir(dir);
    }
    return real(dir);
}
