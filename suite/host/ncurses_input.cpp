// The terminal console's input: bytes read from the terminal without
// waiting and decoded into PC key codes, a lone Esc after the escape delay,
// the end of the terminal, and the one device attributes request.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "suite/host/clock.h"
#include "suite/host/ncurses_console.h"

namespace host {

void NcursesConsole::ReadInput() {
    for (;;) {
        pollfd p{options_.inputFd, POLLIN, 0};
        int n = poll(&p, 1, 0);
        if (n <= 0) return;
        uint8_t buffer[256];
        ssize_t got = read(options_.inputFd, buffer, sizeof buffer);
        if (got > 0) {
            decoder_.Feed(buffer, static_cast<int>(got));
            lastInputMs_ = MonotonicMs();
            if (got < static_cast<ssize_t>(sizeof buffer)) return;
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // The terminal is gone (hang-up): end as on SIGHUP.
        if (!inputGone_) {
            inputGone_ = true;
            if (options_.catchSignals) raise(SIGHUP);
        }
        return;
    }
}

int NcursesConsole::PollByte() {
    if (inputGone_) return -1;
    ReadInput();
    if (decoder_.Pending() && MonotonicMs() - lastInputMs_ >= options_.escapeDelayMs)
        decoder_.Timeout();
    if (tooSmall_) {
        // Keys typed at the message are not meant for the program.
        while (decoder_.Next() >= 0) {
        }
        return -1;
    }
    return decoder_.Next();
}

bool NcursesConsole::DrawsSixel() {
    if (sixel_ >= 0) return sixel_ == 1;
    if (!screen_ || !active_ || inputGone_) return false;
    decoder_.TakeAttributesReply();  // an earlier, unasked one does not count
    WriteRaw("\033[c");
    const long long until = MonotonicMs() + options_.attributesWaitMs;
    for (;;) {
        ReadInput();
        const int reply = decoder_.TakeAttributesReply();
        if (reply >= 0) {
            sixel_ = reply;
            break;
        }
        const long long left = until - MonotonicMs();
        if (left <= 0 || inputGone_) {
            sixel_ = 0;  // no answer: a reply that comes late is dropped as no key
            break;
        }
        pollfd p{options_.inputFd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    return sixel_ == 1;
}

}  // namespace host
