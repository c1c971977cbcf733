// A test harness preloaded into the program under test: at one chosen file
// operation it either ends the process with SIGKILL, as a kill or a power
// cut at that instant would, or makes the operation fail with EIO.
//
// FAULT_AT_OP names the operation: "unlink", "rename" (matched by the name
// renamed from), "rename-to" (by the name renamed to) or "write" (a write to
// a file opened under that name: a kill comes after half of the bytes are
// written). FAULT_AT_FILE is the file's name (the last part of its path).
// FAULT_AT_MODE is "kill" (the default) or "fail"; only the first such
// operation fails. When FAULT_AT_MARK names a file, it is created as the
// chosen operation is reached.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);

bool SameName(const char* path, const char* wanted) {
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, wanted) == 0;
}

bool Chosen(const char* op, const char* path) {
    const char* wantedOp = std::getenv("FAULT_AT_OP");
    const char* wantedFile = std::getenv("FAULT_AT_FILE");
    if (wantedOp == nullptr || wantedFile == nullptr || path == nullptr) return false;
    return std::strcmp(wantedOp, op) == 0 && SameName(path, wantedFile);
}

bool Failing() {
    const char* mode = std::getenv("FAULT_AT_MODE");
    return mode != nullptr && std::strcmp(mode, "fail") == 0;
}

void MarkReached() {
    const char* mark = std::getenv("FAULT_AT_MARK");
    if (mark == nullptr) return;
    static auto realOpen = Next<OpenFn>("open");
    static auto realClose = Next<int (*)(int)>("close");
    int fd = realOpen(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) realClose(fd);
}

// Only the first operation chosen is acted on.
bool acted = false;

// Acts at a chosen operation: true when the caller is to fail with EIO.
bool Fault(const char* op, const char* path) {
    if (acted || !Chosen(op, path)) return false;
    acted = true;
    MarkReached();
    if (!Failing()) raise(SIGKILL);
    errno = EIO;
    return true;
}

// The descriptors open on the file of a "write" fault.
constexpr int kTracked = 4096;
bool watched[kTracked];

void Watch(int fd, const char* path) {
    if (fd >= 0 && fd < kTracked) watched[fd] = Chosen("write", path);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = va_arg(args, int);
    va_end(args);
    static auto real = Next<OpenFn>("open");
    const int fd = real(path, flags, mode);
    Watch(fd, path);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = va_arg(args, int);
    va_end(args);
    static auto real = Next<OpenFn>("open64");
    const int fd = real(path, flags, mode);
    Watch(fd, path);
    return fd;
}

extern "C" int close(int fd) {
    if (fd >= 0 && fd < kTracked) watched[fd] = false;
    static auto real = Next<int (*)(int)>("close");
    return real(fd);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
    static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd >= 0 && fd < kTracked && watched[fd] && !acted) {
        acted = true;
        MarkReached();
        if (Failing()) {
            errno = EIO;
            return -1;
        }
        if (size > 1) real(fd, buffer, size / 2);
        raise(SIGKILL);
    }
    return real(fd, buffer, size);
}

extern "C" int unlink(const char* path) {
    if (Fault("unlink", path)) return -1;
    static auto real = Next<int (*)(const char*)>("unlink");
    return real(path);
}

extern "C" int rename(const char* from, const char* to) {
    if (Fault("rename", from) || Fault("rename-to", to)) return -1;
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    if (Fault("rename", from) || Fault("rename-to", to)) return -1;
    static auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int link(const char* from, const char* to) {
    if (Fault("rename", from) || Fault("rename-to", to)) return -1;
    static auto real = Next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}
