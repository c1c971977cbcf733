// A test harness preloaded into the program under test: it ends the process
// with SIGKILL at the start of one chosen file operation, as a kill or a
// power cut at that instant would. KILL_AT_OP names the operation
// ("unlink" or "rename"), KILL_AT_FILE the file's name (the last part of
// its path; for a rename, of the name it is renamed from).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool Chosen(const char* op, const char* path) {
    const char* wantedOp = std::getenv("KILL_AT_OP");
    const char* wantedFile = std::getenv("KILL_AT_FILE");
    if (wantedOp == nullptr || wantedFile == nullptr || path == nullptr) return false;
    if (std::strcmp(wantedOp, op) != 0) return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, wantedFile) == 0;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int unlink(const char* path) {
    if (Chosen("unlink", path)) raise(SIGKILL);
    static auto real = Next<int (*)(const char*)>("unlink");
    return real(path);
}

extern "C" int rename(const char* from, const char* to) {
    if (Chosen("rename", from)) raise(SIGKILL);
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    if (Chosen("rename", from)) raise(SIGKILL);
    static auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int link(const char* from, const char* to) {
    if (Chosen("rename", from)) raise(SIGKILL);
    static auto real = Next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

namespace {

// The file an open descriptor names, for the operations made through one.
bool ChosenDescriptor(const char* op, int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    static auto realReadlink = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
    const ssize_t n = realReadlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    return Chosen(op, path);
}

}  // namespace

// "write": a whole file's bytes written into the chosen file through a
// descriptor (the kernel's copy), killed before the first byte.
extern "C" ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t size,
                                   unsigned int flags) {
    if (ChosenDescriptor("write", out)) raise(SIGKILL);
    static auto real =
        Next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned int)>("copy_file_range");
    return real(in, inAt, out, outAt, size, flags);
}

// "create": the chosen file made new, killed before.
extern "C" int openat(int dir, const char* path, int flags, ...) {
    if ((flags & O_CREAT) != 0 && Chosen("create", path)) raise(SIGKILL);
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}
extern "C" int open(const char* path, int flags, ...) {
    if ((flags & O_CREAT) != 0 && Chosen("create", path)) raise(SIGKILL);
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    static auto real = Next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

// "truncate": the chosen file cut to its new length, killed before.
extern "C" int ftruncate(int fd, off_t length) {
    if (ChosenDescriptor("truncate", fd)) raise(SIGKILL);
    static auto real = Next<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}
