// Port targets: files, devices and print queues behind the ports.
#include "suite/host/port_targets.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "suite/host/ports.h"
#include "suite/host/settings.h"

// Connects the two parallel and two serial ports to a file, device, print queue command or PDF
// job. A port's slot is filled from the settings on first use and keeps its state (descriptor,
// process, job copy, last problem) until ResetTargets empties it. WriteTarget opens the target on
// demand and then sends the bytes; PDF jobs are only collected in memory, and queue jobs go to the
// command's pipe as well as into a copy. SpawnQueue and WaitQueue are the two ends of a queue
// command's life, and AppendFallback takes bytes that a target refused.
extern char** environ;

namespace host::ports {
namespace {

// Device major number of the kernel's parallel port printers (/dev/lpN).
constexpr unsigned kParallelMajor = 6;

// An empty slot means the port has not been used since the start or the last reset, so its
// settings are still unread.
std::optional<Target> parallel[2];
std::optional<Target> serial[2];

// Reads a time in milliseconds from 0 to 600000. "1500" gives 1500; an empty value, "abc", "-5" or
// "700000" gives the fallback. Negative values must stay out because poll would take one as
// waiting without limit.
int SettingMs(const std::string& key, int fallback) {
    std::string value = Setting(key.c_str());
    if (value.empty()) return fallback;
    char* end = nullptr;
    long ms = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || ms < 0 || ms > 600000) return fallback;
    return static_cast<int>(ms);
}

// stat follows symbolic links, so a link to a character device counts as one. A path that does not
// exist gives false and so stays a file.
bool IsCharDevice(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Fills a target from its setting value.
void ParseTarget(const std::string& value, Target* target) {
    TargetSetting setting = ReadTargetSetting(value, target->fallback);
    // Only a setting that left the choice open is checked against the file system; an explicit
    // kind is kept.
    if (setting.deviceOrFile && IsCharDevice(setting.path)) setting.kind = TargetKind::kDevice;
    target->kind = setting.kind;
    target->configured = setting.configured;
    target->path = std::move(setting.path);
    target->words = std::move(setting.words);
}

// Builds the target completely before it goes into the slot. The fallback name is set ahead of
// ParseTarget, which passes it on to the setting reader. For "LPT1" the keys are "lpt1" and
// "lpt1.timeout". The returned reference is good until ResetTargets.
Target& Load(std::optional<Target>& slot, const char* name, bool isSerial) {
    if (!slot) {
        Target target;
        target.name = name;
        target.fallback = std::string(name) + ".PRN";
        target.serial = isSerial;
        std::string key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ParseTarget(Setting(key.c_str()), &target);
        target.timeoutMs = SettingMs(key + ".timeout", 1000);
        slot = std::move(target);
    }
    return *slot;
}

// The descriptor, process and error file are stored only after a successful start. On failure fd
// stays -1 and problem holds the reason, which is what WriteTarget checks before trying again.
bool StartQueue(Target& target) {
    int input = -1;
    pid_t pid = -1;
    int errors = -1;
    if (!SpawnQueue(target.words, &input, &pid, &errors, &target.problem)) return false;
    target.fd = input;
    target.queuePid = pid;
    target.queueErrors = errors;
    target.queueBroken = false;
    return true;
}

bool WaitWritable(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLOUT, 0};
    for (;;) {
        int n = poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        // A time-out (n is 0), or an error or hang-up without POLLOUT, counts as not writable.
        return n > 0 && (p.revents & POLLOUT) != 0;
    }
}

}  // namespace

// Ignores the SIGPIPE of a write to a queue whose command has gone: the
// signal is blocked around the write and a pending one taken away.
ssize_t WriteNoSigpipe(int fd, const void* data, std::size_t size) {
    sigset_t pipeSet;
    sigset_t old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n = write(fd, data, size);
    // The calls below may change errno, and callers decide by the error of the write.
    int saved = errno;
    if (n < 0 && saved == EPIPE) {
        struct timespec zero = {0, 0};
        // The pending signal must be taken before the old mask returns, or it would be delivered
        // at that moment.
        while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

bool SpawnQueue(const std::vector<std::string>& words, int* input, pid_t* pid, int* errors,
                std::string* reason) {
    if (words.empty()) {
        *reason = "no queue command";
        return false;
    }
    int fds[2];
    // Close-on-exec keeps the write end out of the command. If the command held it too, it would
    // never see the end of its own input.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *reason = Failure("cannot start " + words[0], errno);
        return false;
    }
    int errorFile = memfd_create("queue-errors", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 0 does not carry the close-on-exec flag, so it survives into the
    // command.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errorFile >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFile, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without this flag the set of default signals is ignored. A SIGPIPE ignored by the host would
    // otherwise stay ignored in the command.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    // argv needs writable strings and points into these copies, so they must stay unchanged until
    // the spawn returns.
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The host gives up its read end so that a write fails with EPIPE once the command has gone.
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        if (errorFile >= 0) close(errorFile);
        *reason = rc == ENOENT ? "cannot start " + words[0] + ": no such program"
                               : Failure("cannot start " + words[0], rc);
        return false;
    }
    *input = fds[1];
    *errors = errorFile;
    return true;
}

std::string WaitQueue(const std::string& program, pid_t pid, int errors) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    std::string said;
    if (errors >= 0) {
        char text[512];
        // Reads from offset 0, since the command's writes moved the file position it shares with
        // this descriptor. Only the first 512 bytes are looked at.
        ssize_t n = pread(errors, text, sizeof text, 0);
        close(errors);
        // The first line that says something.
        std::size_t start = 0;
        std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 0;
        while (start < length) {
            std::size_t end = start;
            while (end < length && text[end] != '\n') ++end;
            std::string line(text + start, end - start);
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            // From "\n  \nbad queue\r\n" the first two lines come out empty after trimming, and
            // "bad queue" is kept.
            if (!line.empty()) {
                said = line;
                break;
            }
            start = end + 1;
        }
    }
    if (got < 0) return Failure("cannot wait for " + program, errno);
    // Exit status 0 is success even when the command wrote to its standard error.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (!said.empty()) return said;
    if (WIFSIGNALED(status))
        return program + " was stopped by signal " + std::to_string(WTERMSIG(status));
    return program + " ended with status " + std::to_string(WEXITSTATUS(status));
}

std::string Failure(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// With the working directory /srv/out, "LPT1.PRN" becomes "/srv/out/LPT1.PRN". If the directory
// cannot be read, the name is returned as it is.
std::string FallbackPath(const Target& target) {
    if (!target.fallback.empty() && target.fallback[0] == '/') return target.fallback;
    char dir[4096];
    if (getcwd(dir, sizeof dir) == nullptr) return target.fallback;
    return std::string(dir) + "/" + target.fallback;
}

// Looks only at slots already loaded and never reads settings. The pointer is good until
// ResetTargets.
Target* FindTarget(const std::string& name) {
    for (auto* slots : {parallel, serial})
        for (int i = 0; i < 2; ++i)
            if (slots[i] && slots[i]->name == name) return &*slots[i];
    return nullptr;
}

// Any port other than 0 selects the second slot, so callers check the range first.
Target& ParallelTarget(int port) {
    return port == 0 ? Load(parallel[0], "LPT1", false) : Load(parallel[1], "LPT2", false);
}

Target& SerialTarget(int port) {
    return port == 0 ? Load(serial[0], "COM1", true) : Load(serial[1], "COM2", true);
}

bool OpenTarget(Target& target) {
    if (target.fd >= 0) return true;
    switch (target.kind) {
        case TargetKind::kPdfFile:
        case TargetKind::kPdfQueue:
            return true;  // the job is collected and delivered at its end
        case TargetKind::kQueue:
            return StartQueue(target);
        case TargetKind::kFile:
            if (target.path.empty()) return false;
            target.fd = open(target.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (target.fd < 0) target.problem = Failure("cannot open " + target.path, errno);
            return target.fd >= 0;
        case TargetKind::kDevice: {
            int access = target.serial ? O_RDWR : O_WRONLY;
            // Non-blocking mode makes a full device return EAGAIN, which lets WriteTarget apply
            // the time-out. O_NOCTTY keeps a serial line from becoming the controlling terminal.
            target.fd = open(target.path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (target.fd < 0) {
                target.problem = Failure("cannot open " + target.path, errno);
                return false;
            }
            struct stat st;
            // Tested on the open descriptor, so it describes the device really in use; the status
            // query relies on it.
            target.parallelDevice = !target.serial && fstat(target.fd, &st) == 0 &&
                                    S_ISCHR(st.st_mode) && major(st.st_rdev) == kParallelMajor;
            return true;
        }
    }
    return false;
}

WriteResult WriteTarget(Target& target, const uint8_t* bytes, std::size_t size) {
    if (target.kind == TargetKind::kPdfFile || target.kind == TargetKind::kPdfQueue) {
        target.jobCopy.insert(target.jobCopy.end(), bytes, bytes + size);
        return WriteResult::kWritten;
    }
    // A queue command that could not start is not started again for every
    // byte of the same job.
    if (target.kind == TargetKind::kQueue && target.fd < 0 && !target.problem.empty())
        return WriteResult::kFailed;
    if (!OpenTarget(target)) return WriteResult::kFailed;
    if (target.kind == TargetKind::kQueue) {
        // The copy keeps the job safe until its command has taken it.
        target.jobCopy.insert(target.jobCopy.end(), bytes, bytes + size);
        if (target.queueBroken) return WriteResult::kWritten;
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = WriteNoSigpipe(target.fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A device with no room is not a failure.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EBUSY)) {
            // Busy: wait for room. Only a write that sent nothing gives
            // up, so that a caller's retry never sends a byte twice.
            if (WaitWritable(target.fd, target.timeoutMs) || done > 0) continue;
            // The caller will offer the same bytes again, so they leave the copy: 100 bytes plus 1
            // new one goes back to 100. Nothing was sent at this point, so the whole size is
            // removed.
            if (target.kind == TargetKind::kQueue)
                target.jobCopy.resize(target.jobCopy.size() - size);
            return WriteResult::kTimedOut;
        }
        if (target.kind == TargetKind::kQueue) {
            // The command stopped reading: the rest of the job stays in the
            // copy and reaches the fallback file when the job ends.
            target.queueBroken = true;
            // Reported as written because the copy already holds these bytes; kFailed would make
            // the caller store them a second time.
            return WriteResult::kWritten;
        }
        target.problem = Failure("cannot write " + target.path, n < 0 ? errno : EIO);
        // With fd back at -1, the next write opens the target afresh.
        close(target.fd);
        target.fd = -1;
        return WriteResult::kFailed;
    }
    target.wrote = true;
    return WriteResult::kWritten;
}

bool AppendFallback(const Target& target, const uint8_t* bytes, std::size_t size) {
    int fd = open(target.fallback.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Success needs every byte written and a close without error, since some file systems report a
    // write error only then.
    return close(fd) == 0 && done == size;
}

// Visits the parallel ports before the serial ones and skips unused slots, so it never loads a
// target.
void ForEachTarget(void (*action)(Target&)) {
    for (auto* slots : {parallel, serial})
        for (int i = 0; i < 2; ++i)
            if (slots[i]) action(*slots[i]);
}

void ResetTargets() {
    // Jobs end first, because the slots hold the descriptors and process ids needed to finish
    // them.
    ForEachTarget(EndJob);
    for (int i = 0; i < 2; ++i) {
        parallel[i].reset();
        serial[i].reset();
    }
}

}  // namespace host::ports
