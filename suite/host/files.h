// Files on the host, addressed by DOS names and paths.
//
// Every file the suite opens goes through here. Paths are DOS paths as the
// configuration files hold them ("F:\OFFICE\DATA\CLIENT.DB1", "DATA\X.DAT",
// "CCODE.DAT"); see dospath.h for how they map to host paths. Handles are
// small non-negative numbers; -1 means no handle. Every operation reports
// failure through its result (-1, the reason in LastError()); nothing is
// dropped silently.
#pragma once

#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "suite/host/last_error.h"

namespace host {

enum : int {
    kFileRead = 0,       // read only
    kFileReadWrite = 2,  // read and write
};

enum : int {
    kFileRaw = 0,   // bytes unchanged
    kFileText = 1,  // LF written as CR LF; CR LF read as LF, Ctrl-Z ends the data
};

enum : int {
    kSeekSet = 0,
    kSeekCur = 1,
    kSeekEnd = 2,
};

// Opens an existing file with sharing allowed. Returns a handle or -1.
// Only plain files open: a directory fails with EISDIR, a FIFO, device or
// socket with kNotRegularFile, at once (a FIFO never blocks the open).
[[nodiscard]] int OpenFile(const char* dosPath, int access, int mode);
constexpr int kNotRegularFile = EINVAL;

// Creates a file (read-write). The name is created exactly as spelt; an
// existing file of that name (in any case) is opened instead, if it is a
// plain file. With truncate the existing contents are discarded. Returns a
// handle or -1.
[[nodiscard]] int CreateFile(const char* dosPath, int mode, bool truncate);

// Creates a new file with a fresh unique 8-character name (no extension) in
// dosDir (a DOS directory path, empty for the current directory). The full
// DOS path of the new file is written to pathOut (at least 80 bytes).
// Never opens a file that already exists. Returns a handle or -1.
[[nodiscard]] int CreateUniqueFile(const char* dosDir, char* pathOut, std::size_t pathOutSize);

// Makes dosPath as a new file (read-write), never through a link: a
// leftover of that name is removed first only when it is a plain file
// with no other name; a symbolic link fails with ELOOP, a file with other
// names with kLinkInPlace, a directory with EISDIR, anything else with
// kNotRegularFile, and none of them is touched. Returns a handle or -1.
[[nodiscard]] int CreateNewFile(const char* dosPath, int mode);
constexpr int kLinkInPlace = EMLINK;

// Copies every byte of the file behind fromHandle into toHandle, which is
// cut to nothing first and ends as long as the source (a clone of the
// source's blocks where the file system shares them), flushed to the
// disk. 0 or -1.
[[nodiscard]] int CopyWholeFile(int fromHandle, int toHandle);
// Writes every byte of fromHandle's file over toHandle's in place, from
// its start, and cuts it to the source's length, flushed: the target stays
// the same file (other handles and locks on it stay with it). 0 or -1.
[[nodiscard]] int OverwriteWholeFile(int fromHandle, int toHandle);

// Reads up to size bytes. Returns the number read (0 at the end) or -1.
// In text mode the count is of translated bytes and the file position stays
// a raw offset (after the last byte used); at a Ctrl-Z the position stays on
// it. Text reads need a seekable file (a pipe gives -1, ESPIPE).
[[nodiscard]] long ReadFile(int handle, void* buffer, std::size_t size);

// Writes size bytes. Returns size when every byte was written, else -1
// (short write, disk full, I/O error).
[[nodiscard]] long WriteFile(int handle, const void* buffer, std::size_t size);

// Positioned reads and writes of raw-mode handles: the bytes at offset,
// the file position left where it was, one host call for a whole request.
// A text-mode handle or a negative offset gives -1 (EINVAL).
//
// ReadAt makes one read: the count may fall short of size (always at the
// end of the file; on some file systems also before it), and 0 means
// offset is at or past the end. A caller that needs every byte asks again
// from where the count ended. Returns the count or -1.
[[nodiscard]] long ReadAt(int handle, void* buffer, std::size_t size, long offset);
// WriteAt writes every byte or fails: size, or -1 (disk full, file size
// limit, I/O error; some bytes may have been written).
[[nodiscard]] long WriteAt(int handle, const void* buffer, std::size_t size, long offset);
// One stretch of memory of a gathered write.
struct WritePiece {
    const void* bytes;
    std::size_t size;
};
// WriteAtPieces writes the count pieces one after another from offset on,
// in one host call where it can (as WriteAt would write them joined): the
// total size, or -1 as for WriteAt.
[[nodiscard]] long WriteAtPieces(int handle, const WritePiece* pieces, std::size_t count,
                                 long offset);

// Sets the file's size to size bytes: cuts off what lies beyond, or adds
// zeros up to it. The file position stays where it was. 0 or -1.
[[nodiscard]] int TruncateFile(int handle, long size);

// Moves the file position; returns the new position or -1.
[[nodiscard]] long SeekFile(int handle, long offset, int whence);

// Writes buffered data through to the disk (fsync). 0 or -1.
[[nodiscard]] int FlushFile(int handle);

// Asks the system to start writing what was written to the file out to the
// disk now, without waiting, so that a later FlushFile finds less to wait
// for. Only a hint: nothing is reported, and FlushFile still decides
// whether the bytes are on the disk.
void StartWriteback(int handle);

// Closes a handle. 0 or -1 (a failed close may mean lost data).
[[nodiscard]] int CloseFile(int handle);

// Closes every file opened through this layer (never the terminal or the
// standard streams). Errors are ignored.
void CloseAllFiles();

// Size of an open file in bytes, or -1.
[[nodiscard]] long FileSize(int handle);

// The host file descriptor behind a handle (for locks), or -1.
[[nodiscard]] int HostDescriptor(int handle);

// Deletes a file: 0 or -1.
[[nodiscard]] int DeleteFile(const char* dosPath);
// Renames a file: 0 or -1; fails if toDos exists.
[[nodiscard]] int RenameFile(const char* fromDos, const char* toDos);
// Renames in one step, replacing toDos when it exists (the reader of toDos
// sees the old file or the new one, never neither). 0 or -1.
[[nodiscard]] int ReplaceFile(const char* fromDos, const char* toDos);
// False for a directory, and also when the file cannot be looked up at all:
// for decisions that must not take an error for absence, use ProbeFile.
[[nodiscard]] bool FileExists(const char* dosPath);

// What ProbeFile found out about a name.
struct FileFacts {
    long long size = 0;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long links = 0;
    bool regular = false;  // a plain file (not a directory, FIFO or device)
    bool directory = false;
};
enum : int {
    kFilePresent = 0,
    kFileAbsent = 1,  // the name, in any case, is certainly not there (ENOENT)
    kFileProbeError = -1,
};
// The facts of the file behind an open handle as they were when it was
// opened (no host call: device and inode never change while a file is
// open; size and links may have since). 0, or -1 for a bad handle.
[[nodiscard]] int FileIdentity(int handle, FileFacts* facts);

// Looks a name up without opening it. Absent only when the system said so
// for the name and, if needed, for the directory search of its case
// variants; any other failure (I/O error, no permission, a lost network
// share) is kFileProbeError with LastError() set. facts may be null.
[[nodiscard]] int ProbeFile(const char* dosPath, FileFacts* facts);

// The absolute host path a DOS path stands for, for messages that tell a
// person where a file is looked for. False when the drive has no mapping.
[[nodiscard]] bool ShownHostPath(const char* dosPath, std::string* hostPath);

// Size and CRC-32 of a whole file, read through to its end. kFilePresent,
// kFileAbsent or kFileProbeError (read errors included).
[[nodiscard]] int FileChecksum(const char* dosPath, long long* size, uint32_t* crc);
// The CRC-32 FileChecksum gives, carried on over size more bytes (crc 0
// to begin): for bytes that are already in memory.
uint32_t ChecksumBytes(uint32_t crc, const void* bytes, std::size_t size);

// Flushes the directory that holds dosPath, so that a create or rename in it
// survives a crash. 0 or -1.
[[nodiscard]] int FlushDirectory(const char* dosPath);

// Free bytes on the drive holding dosPath (a file or directory), or -1.
[[nodiscard]] long long FreeSpace(const char* dosPath);

// True for the errors with which a file system says that the file's server
// or its locks have gone (a network client that lost its server: ENOTCONN,
// ESTALE, EIO, ENOLCK). What was read or locked before can no longer be
// relied on; such an error is never absence, damage or a lock conflict.
bool IsLostAccess(int error);
// The first such error of this layer since ClearLostAccess (0: none), so a
// program can tell afterwards that a failure was a lost connection even
// when later calls failed otherwise.
int LostAccessError();
void ClearLostAccess();

// Byte-range locks: exclusive, non-blocking, owned by the open handle
// (open-file-description locks: two handles conflict even in one process).
// length must be at least 1. Writes are not buffered in this layer, so data
// written under a lock is in the file before the lock is released.
enum : int {
    kLockGranted = 0,
    kLockConflict = 1,  // another handle holds an overlapping region: retry
    kLockError = -1,    // anything else: bad handle, no locking support
};
[[nodiscard]] int LockRegion(int handle, long offset, long length);
[[nodiscard]] int UnlockRegion(int handle, long offset, long length);

}  // namespace host
