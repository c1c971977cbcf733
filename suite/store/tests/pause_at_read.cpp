// A test harness preloaded into a program under test: at its first
// positioned read of one chosen file it says so through a pipe and waits
// until told to go on, so a test can act while the program is at that
// point. PAUSE_AT_FILE names the file (the last part of its path),
// PAUSE_TELL_FD the descriptor it writes 'p' to, PAUSE_GO_FD the one it
// reads a byte from before the read is made.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool paused = false;

void PauseIfChosen(int fd) {
    const char* wanted = std::getenv("PAUSE_AT_FILE");
    const char* tell = std::getenv("PAUSE_TELL_FD");
    const char* go = std::getenv("PAUSE_GO_FD");
    if (paused || wanted == nullptr || tell == nullptr || go == nullptr) return;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, wanted) != 0) return;
    paused = true;
    const char said = 'p';
    char heard = 0;
    if (write(std::atoi(tell), &said, 1) != 1 || read(std::atoi(go), &heard, 1) != 1) _exit(125);
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    PauseIfChosen(fd);
    static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return real(fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
    PauseIfChosen(fd);
    static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    return real(fd, buffer, size, offset);
}
