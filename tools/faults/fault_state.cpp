// The fault injector's settings, office paths, descriptor tracking, counts
// and the one failing call. Its own file output (counts, report) is made by
// raw system calls, so it never passes through the intercepted functions.
#include <pthread.h>
#include "tools/faults/fault_state.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// Decides whether an intercepted call concerns the office directory, numbers it within its class
// and makes the chosen one fail or kill the process. Paths are turned into absolute text and
// compared with the directory, while descriptors and streams are looked up in tables that the
// wrappers fill and clear. Both routes end in Count, which raises the class counter and compares
// it with the settings. The settings are loaded by whichever of InOffice, Count or WriteCounts
// runs first. At exit the counters are written out, and ChildEnvironment prepares an environment
// in which a new program runs without the injector.
extern char** environ;

namespace fault {
namespace {

// The index is the Op value, so the order must match the enum. The names are both what FAULT_OP is
// compared with and what the counts and report lines print. A class added to the enum without a
// name here would leave a null pointer for strcmp.
const char* const kOpNames[kOpCount] = {"open",   "close", "read", "write",     "fsync",
                                        "rename", "link",  "unlink", "stat", "ftruncate",
                                        "readdir", "lock"};

// Descriptors from 0 to 4095 can be tracked; Track ignores others and Tracked answers false for
// them.
constexpr int kMaxFds = 4096;
constexpr int kMaxDirs = 16;
constexpr int kPathMax = PATH_MAX * 2;

struct Settings {
    bool ready = false;
    bool active = false;  // FAULT_DIR set and this is the process it was set for
    char dir[PATH_MAX] = "";
    std::size_t dirLength = 0;
    // No class has the value -1, so with FAULT_OP unset or unknown the calls are counted and none
    // fails.
    int op = -1;
    // Counted calls are numbered from 1, so 0 matches none of them.
    long at = 0;
    int mode = 0;  // an errno, or -1 for kill
    const char* countsFile = nullptr;
    const char* reportFile = nullptr;
};

Settings settings;
long counts[kOpCount];
char* fdPaths[kMaxFds];  // strdup'ed path of a tracked descriptor, else null
struct DirEntry {
    const void* dir;
    int fd;
};
DirEntry dirs[kMaxDirs];

long Raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    return syscall(number, a, b, c, d);
}

void AppendLine(const char* file, const char* line) {
    // An unset or empty file setting means the line is not wanted.
    if (file == nullptr || *file == '\0') return;
    // The system calls below may change errno, and the program must not see a value that stems
    // from this output.
    const int saved = errno;
    const long fd = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(file),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        Raw(SYS_write, fd, reinterpret_cast<long>(line), static_cast<long>(std::strlen(line)));
        Raw(SYS_close, fd);
    }
    errno = saved;
}

// The errors a call can be made to fail with, by their names: a full disk,
// an I/O error, and what a network file system's client gives once it has
// lost its server (ENOTCONN, ESTALE; ENOLCK from a lock call).
struct ModeName {
    const char* name;
    int error;
};
constexpr ModeName kModes[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"ENOTCONN", ENOTCONN},
    {"ESTALE", ESTALE}, {"ENOLCK", ENOLCK},
};

// Zero, for an unset or unknown name, switches failing off in Count. Kill is -1 because errno
// values are positive.
int ModeFrom(const char* text) {
    if (text == nullptr) return 0;
    for (const ModeName& mode : kModes)
        if (std::strcmp(text, mode.name) == 0) return mode.error;
    if (std::strcmp(text, "kill") == 0) return -1;
    return 0;
}

const char* NameOfMode(int mode) {
    for (const ModeName& m : kModes)
        if (m.error == mode) return m.name;
    return "kill";
}

void Init() {
    if (settings.ready) return;
    settings.ready = true;
    const char* dir = getenv("FAULT_DIR");
    if (dir == nullptr || *dir == '\0') return;
    // A child spawned with this environment is not the process the
    // settings are for.
    char pid[24];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    const char* owner = getenv("FAULT_OWNER");
    if (owner != nullptr && std::strcmp(owner, pid) != 0) return;
    setenv("FAULT_OWNER", pid, 1);
    if (realpath(dir, settings.dir) == nullptr) return;
    settings.dirLength = std::strlen(settings.dir);
    if (const char* op = getenv("FAULT_OP"))
        for (int i = 0; i < kOpCount; ++i)
            if (std::strcmp(op, kOpNames[i]) == 0) settings.op = i;
    if (const char* at = getenv("FAULT_AT")) settings.at = std::strtol(at, nullptr, 10);
    settings.mode = ModeFrom(getenv("FAULT_MODE"));
    settings.countsFile = getenv("FAULT_COUNTS");
    settings.reportFile = getenv("FAULT_REPORT");
    settings.active = true;
    // A child forked without a new program (a guardian that finishes a
    // killed run's change) is not the process the settings are for: its
    // calls are neither counted nor failed.
    pthread_atfork(nullptr, nullptr, [] { settings.active = false; });
}

// Appends a path component by component to out (an absolute path), taking
// "." and ".." as they read. False when it would not fit.
bool AppendNormalised(char* out, const char* path) {
    std::size_t length = std::strlen(out);
    const char* p = path;
    while (*p != '\0') {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end != '\0' && *end != '/') ++end;
        const std::size_t n = static_cast<std::size_t>(end - p);
        // Reached when the path ends in slashes.
        if (n == 0) break;
        if (n == 1 && p[0] == '.') {
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            while (length > 1 && out[length - 1] != '/') --length;
            // For "/a/b" and "..", the loop cuts back to "/a/" and this step to "/a". At the root
            // the length stays 1, so ".." there leaves "/".
            if (length > 1) --length;
            out[length] = '\0';
        } else {
            // The 2 leaves room for a slash and the terminating null.
            if (length + n + 2 >= static_cast<std::size_t>(kPathMax)) return false;
            if (length > 1) out[length++] = '/';
            std::memcpy(out + length, p, n);
            length += n;
            out[length] = '\0';
        }
        p = end;
    }
    return true;
}

// Only text is worked on, so the path need not exist; a rename target or a file about to be
// created resolves as well.
bool Resolve(int dirfd, const char* path, char* out) {
    out[0] = '/';
    out[1] = '\0';
    if (path[0] != '/') {
        char base[kPathMax];
        long n;
        if (dirfd == AT_FDCWD) {
            n = Raw(SYS_getcwd, reinterpret_cast<long>(base), sizeof base);
            // The raw getcwd counts and writes the terminating null. readlinkat writes none, which
            // is why one byte is held back there and the null is added by hand.
            if (n <= 0) return false;
        } else {
            char link[48];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            n = Raw(SYS_readlinkat, AT_FDCWD, reinterpret_cast<long>(link),
                    reinterpret_cast<long>(base), sizeof base - 1);
            if (n <= 0) return false;
            base[n] = '\0';
        }
        if (!AppendNormalised(out, base)) return false;
    }
    return AppendNormalised(out, path);
}

}  // namespace

bool InOffice(int dirfd, const char* path) {
    Init();
    if (!settings.active || path == nullptr) return false;
    char resolved[kPathMax];
    if (!Resolve(dirfd, path, resolved)) return false;
    if (std::strncmp(resolved, settings.dir, settings.dirLength) != 0) return false;
    // The prefix must end at a component boundary. With "/tmp/office" as the directory,
    // "/tmp/office2/x" matches the first 11 characters but has "2" next, so it is outside.
    return resolved[settings.dirLength] == '\0' || resolved[settings.dirLength] == '/';
}

bool InOffice(const char* path) {
    return InOffice(AT_FDCWD, path);
}

bool Tracked(int fd) {
    return fd >= 0 && fd < kMaxFds && fdPaths[fd] != nullptr;
}

void Track(int fd, const char* path) {
    if (fd < 0 || fd >= kMaxFds) return;
    // Frees the path of an earlier use of this number before it is overwritten.
    Untrack(fd);
    fdPaths[fd] = strdup(path != nullptr ? path : "?");
}

void TrackLike(int newFd, int oldFd) {
    // Without this test Track would free the path and then copy from it.
    if (newFd == oldFd) return;
    if (Tracked(oldFd)) {
        Track(newFd, fdPaths[oldFd]);
    } else {
        // The new number no longer refers to what it did before, so an old entry must not survive.
        Untrack(newFd);
    }
}

void Untrack(int fd) {
    if (!Tracked(fd)) return;
    free(fdPaths[fd]);
    fdPaths[fd] = nullptr;
}

bool TrackedDir(const void* dir) {
    for (const DirEntry& d : dirs)
        if (d.dir != nullptr && d.dir == dir) return true;
    return false;
}

void TrackDir(const void* dir, int fd) {
    for (DirEntry& d : dirs) {
        if (d.dir == nullptr) {
            d = {dir, fd};
            return;
        }
    }
}

void UntrackDir(const void* dir) {
    for (DirEntry& d : dirs) {
        if (d.dir != nullptr && d.dir == dir) {
            Untrack(d.fd);
            d = {nullptr, -1};
        }
    }
}

int Count(Op op, const char* function, const char* what) {
    Init();
    if (!settings.active) return 0;
    // Raised before the comparison, so the first call is number 1. With write and 2 chosen, the
    // first write gives 0, the second fails and the third gives 0 again.
    const long n = ++counts[op];
    if (op != settings.op || n != settings.at || settings.mode == 0) return 0;
    char line[kPathMax + 128];
    std::snprintf(line, sizeof line, "pid=%d %s #%ld %s: %s(%s)\n", static_cast<int>(getpid()),
                  kOpNames[op], n, NameOfMode(settings.mode), function,
                  what != nullptr ? what : "");
    // Must come before the kill, after which no code of this process runs, the counts at exit
    // included.
    AppendLine(settings.reportFile, line);
    if (settings.mode < 0) {
        raise(SIGKILL);
        // Keeps this thread from returning to the wrapper, which would make the call.
        for (;;) pause();
    }
    errno = settings.mode;
    return -1;
}

int CountFd(Op op, const char* function, int fd) {
    if (!Tracked(fd)) return 0;
    return Count(op, function, fdPaths[fd]);
}

void WriteCounts() {
    Init();
    if (!settings.active) return;
    char line[512];
    int length = std::snprintf(line, sizeof line, "pid=%d", static_cast<int>(getpid()));
    for (int i = 0; i < kOpCount && length < static_cast<int>(sizeof line); ++i)
        length +=
            std::snprintf(line + length, sizeof line - length, " %s=%ld", kOpNames[i], counts[i]);
    if (length < static_cast<int>(sizeof line) - 1) {
        line[length++] = '\n';
        line[length] = '\0';
    }
    AppendLine(settings.countsFile, line);
}

char** ChildEnvironment(char* const envp[]) {
    std::size_t n = 0;
    while (envp != nullptr && envp[n] != nullptr) ++n;
    // Each variable yields at most one entry, so n plus the closing null is enough.
    char** out = static_cast<char**>(calloc(n + 1, sizeof(char*)));
    if (out == nullptr) return const_cast<char**>(envp);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char* e = envp[i];
        if (std::strncmp(e, "FAULT_", 6) == 0) continue;
        if (std::strncmp(e, "LD_PRELOAD=", 11) == 0) {
            // Keep every other preloaded library.
            std::string_view rest(e + 11);
            std::string value = "LD_PRELOAD=";
            bool any = false;
            while (!rest.empty()) {
                // The dynamic loader accepts both colons and spaces between libraries, so both
                // split here; the kept ones are joined by colons.
                const std::size_t cut = rest.find_first_of(": ");
                const std::string_view word = rest.substr(0, cut);
                if (!word.empty() && word.find("fault_inject") == std::string_view::npos) {
                    if (any) value += ':';
                    value += word;
                    any = true;
                }
                if (cut == std::string_view::npos) break;
                rest.remove_prefix(cut + 1);
            }
            // If the injector was the only library, the variable is left out altogether.
            if (any) out[kept++] = strdup(value.c_str());
            continue;
        }
        // Kept variables share their strings with envp, so envp must outlive the new array.
        out[kept++] = const_cast<char*>(e);
    }
    out[kept] = nullptr;
    return out;
}

}  // namespace fault

// The counts of a run that ends normally.
__attribute__((destructor)) static void WriteCountsAtExit() {
    // Init runs in there if need be, so a program that made no intercepted call still writes a
    // line of zeros.
    fault::WriteCounts();
}
