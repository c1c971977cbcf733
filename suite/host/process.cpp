// Processes: replacing this program, running a command, ending.
//
// No shell is ever involved: programs get an argument vector. Files opened
// through the file services stay open across ReplaceProgram (none is
// close-on-exec), as DOS passes open files to the program it starts.
#include "suite/host/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "suite/host/files_internal.h"

extern char** environ;

namespace host {
namespace {

HandOverHook handOverHook = nullptr;

}  // namespace

void SetHandOverHook(HandOverHook hook) {
    handOverHook = hook;
}

void RunHandOverHook() {
    if (handOverHook != nullptr) handOverHook();
}

// The hand-over hook puts the terminal back for the new program; when the
// start fails the terminal layer takes the screen again at its next refresh.
int ReplaceProgram(const char* hostPath, char* const argv[]) {
    RunHandOverHook();
    std::fflush(nullptr);
    // The file services ignore SIGXFSZ; the new program starts with the
    // default, as it would from a shell.
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, &previous);
    execv(hostPath, argv);
    const int err = errno;
    sigaction(SIGXFSZ, &previous, nullptr);
    return FailWith(err);
}

int RunAndWait(const char* hostPath, char* const argv[], bool quiet) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    if (quiet) {
        // A quiet command neither shows output nor takes keys from the
        // keyboard the program is reading.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    std::fflush(nullptr);
    pid_t pid;
    int err = posix_spawn(&pid, hostPath, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return FailWith(err);
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return FailWith(errno);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Killed by a signal: report it the way a shell does.
    return 128 + WTERMSIG(status);
}

void ExitProgram(int status) {
    RunHandOverHook();
    std::exit(status);
}

std::string FindExecutable(const std::string& word) {
    if (word.empty()) return "";
    if (word.find('/') != std::string::npos) {
        return access(word.c_str(), X_OK) == 0 ? word : "";
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry of the search path is the working directory.
        std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(".");
        candidate += '/';
        candidate += word;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace host
