// Shared state of the file services: the last error and path resolution
// with that error set.
#pragma once

#include <sys/stat.h>

#include <string>

#include "suite/host/files.h"

namespace host {

// Records err as the host layer's last error (LastError) and returns -1.
int FailWith(int err);

// ResolveDosPathChecked that records the error: ENXIO when the drive has
// no mapping, the system's reason when a directory on the way could not be
// read.
bool ResolveForFiles(const char* dosPath, std::string* hostPath);

// The host path spelt exactly as dosPath, without looking at the file
// system: what ResolveDosPath gives whenever that exact name exists. False
// when the drive has no mapping. Opening it first saves the lookups of the
// case-insensitive match for the usual case of a name that exists as spelt.
bool ExactHostPath(const char* dosPath, std::string* hostPath);

// The facts of a file as stat or fstat gave them.
FileFacts FactsOf(const struct stat& st);

// Why an entry found under a name this program writes itself cannot be
// taken as its own file: 0 when it is a plain file with no other name;
// ELOOP for a symbolic link, EISDIR for a directory, kNotRegularFile for a
// FIFO, device or socket, kLinkInPlace for a file with other names.
int NotOwnPlainFile(const struct stat& st);

// An open-file-description lock request on a descriptor (type F_WRLCK or
// F_UNLCK): kLockGranted, kLockConflict or kLockError (LastError set).
int LockDescriptor(int fd, long offset, long length, short type);

// Creates hostPath, failing with EEXIST when it exists; a handle or -1.
int CreateExclusive(const std::string& hostPath, int mode);

// Where CreateUniqueFile gets its candidate names: fills 8 characters and
// a terminator, false on failure. nullptr restores the random source (tests
// use this to force collisions).
using UniqueNameSource = bool (*)(char name[9]);
void SetUniqueNameSource(UniqueNameSource source);

// Ignores SIGXFSZ once, so that a write beyond the file size limit fails
// with EFBIG instead of killing the program.
void IgnoreFileSizeSignal();

}  // namespace host
