// Files by name: unique names, delete, rename, existence, directory flush
// and free space.
#include <errno.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "suite/host/dospath.h"
#include "suite/host/files.h"
#include "suite/host/files_internal.h"

namespace host {
namespace {

constexpr int kUniqueAttempts = 100;

// Eight random upper-case letters and digits.
bool RandomName(char name[9]) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[8];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        got += static_cast<std::size_t>(n);
    }
    for (int i = 0; i < 8; ++i) name[i] = kAlphabet[bytes[i] % 36];
    name[8] = '\0';
    return true;
}

UniqueNameSource nameSource = nullptr;

// The directory part of a host path ("." when it has none). A path ending
// with '/' is a directory itself.
std::string HostDirectory(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void SetUniqueNameSource(UniqueNameSource source) {
    nameSource = source;
}

int CreateUniqueFile(const char* dosDir, char* pathOut, std::size_t pathOutSize) {
    std::string dosPrefix = dosDir != nullptr ? dosDir : "";
    if (!dosPrefix.empty() && dosPrefix.back() != '\\' && dosPrefix.back() != '/' &&
        dosPrefix.back() != ':')
        dosPrefix += '\\';
    if (pathOut == nullptr || dosPrefix.size() + 9 > pathOutSize) return FailWith(ENAMETOOLONG);
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        char name[9];
        if (!(nameSource != nullptr ? nameSource(name) : RandomName(name)))
            return FailWith(errno != 0 ? errno : EIO);
        std::string dosPath = dosPrefix + name;
        std::string hostPath;
        if (!ResolveForFiles(dosPath.c_str(), &hostPath)) return -1;
        // A name taken in another case resolves to that file, which the
        // exclusive create then refuses like any taken name.
        int handle = CreateExclusive(hostPath, kFileRaw);
        if (handle >= 0) {
            std::memcpy(pathOut, dosPath.c_str(), dosPath.size() + 1);
            return handle;
        }
        if (LastError() != EEXIST) return -1;
    }
    return FailWith(EEXIST);
}

int DeleteFile(const char* dosPath) {
    std::string path;
    if (!ResolveForFiles(dosPath, &path)) return -1;
    if (unlink(path.c_str()) != 0) return FailWith(errno);
    return 0;
}

// Renames without ever replacing an existing target. renameat2 does that
// atomically; where the file system lacks it, a hard link claims the new
// name atomically and the old name is removed after. A file system with
// neither (some network shares) gets a check and a plain rename.
int RenameFile(const char* fromDos, const char* toDos) {
    std::string from, to;
    if (!ResolveForFiles(fromDos, &from) || !ResolveForFiles(toDos, &to)) return -1;
    // The target may exist under another case: that counts as existing,
    // as the same name would on DOS.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return FailWith(EEXIST);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailWith(errno);
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) == 0) return 0;
        int err = errno;
        unlink(to.c_str());
        return FailWith(err);
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return FailWith(errno);
    if (lstat(to.c_str(), &st) == 0) return FailWith(EEXIST);
    if (rename(from.c_str(), to.c_str()) != 0) return FailWith(errno);
    return 0;
}

int ReplaceFile(const char* fromDos, const char* toDos) {
    std::string from, to;
    if (!ResolveForFiles(fromDos, &from) || !ResolveForFiles(toDos, &to)) return -1;
    if (rename(from.c_str(), to.c_str()) != 0) return FailWith(errno);
    return 0;
}

int ProbeFile(const char* dosPath, FileFacts* facts) {
    // The name as it is spelt first: when that names a file, it is the one
    // the case-blind look-up would find too (an exact name always wins), so
    // one call answers. The store makes this probe for both files of a pair
    // in every locked operation.
    std::string path;
    struct stat st;
    if (ExactHostPath(dosPath, &path) && stat(path.c_str(), &st) == 0) {
        if (facts != nullptr) *facts = FactsOf(st);
        return kFilePresent;
    }
    int error = 0;
    if (!ResolveDosPathChecked(dosPath, &path, &error)) {
        FailWith(error != 0 ? error : ENXIO);
        return kFileProbeError;
    }
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            FailWith(errno);
            return kFileAbsent;
        }
        FailWith(errno);
        return kFileProbeError;
    }
    if (facts != nullptr) *facts = FactsOf(st);
    return kFilePresent;
}

bool ShownHostPath(const char* dosPath, std::string* hostPath) {
    if (!ResolveDosPath(dosPath, hostPath)) return false;
    if (!hostPath->empty() && (*hostPath)[0] == '/') return true;
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return true;
    std::string relative = *hostPath == "." ? "" : *hostPath;
    if (relative.rfind("./", 0) == 0) relative.erase(0, 2);
    *hostPath = std::string(cwd) + (relative.empty() ? "" : "/" + relative);
    std::free(cwd);
    return true;
}

uint32_t ChecksumBytes(uint32_t crc, const void* bytes, std::size_t size) {
    return libdeflate_crc32(crc, bytes, size);
}

int FileChecksum(const char* dosPath, long long* size, uint32_t* crc) {
    const int found = ProbeFile(dosPath, nullptr);
    if (found != kFilePresent) return found;
    const int handle = OpenFile(dosPath, kFileRead, kFileRaw);
    if (handle < 0) return LastError() == ENOENT ? kFileAbsent : kFileProbeError;
    // Large pieces: on a network file system each read is a round trip.
    static unsigned char buffer[1 << 20];
    // CRC-32 as zlib has it; libdeflate folds it with carry-less multiplies.
    uint32_t sum = 0;
    long long total = 0;
    int status = kFilePresent;
    for (;;) {
        const long n = ReadFile(handle, buffer, sizeof buffer);
        if (n < 0) {
            status = kFileProbeError;
            break;
        }
        if (n == 0) break;
        sum = ChecksumBytes(sum, buffer, static_cast<std::size_t>(n));
        total += n;
    }
    if (status != kFilePresent) {
        const int err = LastError();
        (void)CloseFile(handle);  // read only; the read error is the one reported
        FailWith(err);
        return status;
    }
    if (CloseFile(handle) != 0) return kFileProbeError;
    *size = total;
    *crc = sum;
    return kFilePresent;
}

bool FileExists(const char* dosPath) {
    std::string path;
    if (!ResolveForFiles(dosPath, &path)) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int FlushDirectory(const char* dosPath) {
    std::string path;
    if (!ResolveForFiles(dosPath, &path)) return -1;
    std::string dir = path.back() == '/' ? path : HostDirectory(path);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailWith(errno);
    int result = fsync(fd) == 0 ? 0 : FailWith(errno);
    close(fd);
    return result;
}

long long FreeSpace(const char* dosPath) {
    std::string path;
    if (!ResolveForFiles(dosPath, &path)) return -1;
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0 && statvfs(HostDirectory(path).c_str(), &vfs) != 0)
        return FailWith(errno);
    return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
}

}  // namespace host
