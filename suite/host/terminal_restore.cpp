// The terminal restore on ending signals: the handlers, and taking them away
// again without clobbering handlers installed after them.
#include "suite/host/terminal_restore.h"

#include <errno.h>
#include <signal.h>

#include <cstring>

namespace host {
namespace terminal_restore {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                               SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr int kEndSignalCount = sizeof(kEndSignals) / sizeof(kEndSignals[0]);

struct sigaction previousActions[kEndSignalCount];
bool installed = false;
volatile TerminalRestore restoreFunction = nullptr;

void OnEndSignal(int signal) {
    int saved = errno;
    TerminalRestore restore = restoreFunction;
    if (restore != nullptr) restore();
    errno = saved;
    // SA_RESETHAND gave the signal its default action back: raising it
    // again ends the program as the sender meant once this handler returns.
    raise(signal);
}

}  // namespace terminal_restore

void InstallTerminalRestore(TerminalRestore restore) {
    using namespace terminal_restore;
    restoreFunction = restore;
    if (installed) return;
    struct sigaction end;
    std::memset(&end, 0, sizeof end);
    end.sa_handler = &OnEndSignal;
    sigemptyset(&end.sa_mask);
    end.sa_flags = SA_RESETHAND;
    for (int i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i], &end, &previousActions[i]);
    installed = true;
}

void RemoveTerminalRestore() {
    using namespace terminal_restore;
    if (!installed) return;
    for (int i = 0; i < kEndSignalCount; ++i) {
        struct sigaction current;
        if (sigaction(kEndSignals[i], nullptr, &current) != 0) continue;
        bool ours = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == &OnEndSignal;
        if (ours) sigaction(kEndSignals[i], &previousActions[i], nullptr);
    }
    installed = false;
    restoreFunction = nullptr;
}

}  // namespace host
