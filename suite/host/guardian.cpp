// The guardian process of a change made in place.
#include "suite/host/guardian.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/host/files_internal.h"

namespace host {

namespace {

constexpr char kDone = 'D';
constexpr char kTakeOver = 'T';

[[noreturn]] void Guard(int channel, bool (*finish)()) {
    // Out of the terminal's session: a closed terminal or Ctrl+C there
    // does not end the guardian with the program.
    (void)setsid();
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        signal(sig, SIG_IGN);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd) (void)dup2(null, fd);
        close(null);
    }
    char word = 0;
    ssize_t n;
    do {
        n = read(channel, &word, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1 && word == kDone) _exit(0);
    // The program ended (the channel closed) or handed the change over.
    for (int tries = 0; tries < 300; ++tries) {
        if (finish()) _exit(0);
        sleep(2);
    }
    _exit(1);
}

}  // namespace

int StartGuardian(bool (*finish)(), Guardian* guardian) {
    *guardian = Guardian{};
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return FailWith(errno);
    const pid_t pid = fork();
    if (pid < 0) {
        const int err = errno;
        close(ends[0]);
        close(ends[1]);
        return FailWith(err);
    }
    if (pid == 0) {
        close(ends[0]);
        Guard(ends[1], finish);
    }
    close(ends[1]);
    guardian->pid = pid;
    guardian->channel = ends[0];
    return 0;
}

int DismissGuardian(Guardian* guardian) {
    if (guardian->pid < 0) return 0;
    int result = 0;
    if (send(guardian->channel, &kDone, 1, MSG_NOSIGNAL) != 1) result = FailWith(errno);
    close(guardian->channel);
    int status = 0;
    while (waitpid(guardian->pid, &status, 0) < 0 && errno == EINTR) {
    }
    *guardian = Guardian{};
    return result;
}

void HandOverToGuardian(Guardian* guardian) {
    if (guardian->pid < 0) return;
    (void)send(guardian->channel, &kTakeOver, 1, MSG_NOSIGNAL);  // a closed channel says the same
    close(guardian->channel);
    *guardian = Guardian{};
}

}  // namespace host
