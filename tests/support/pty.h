// A pseudo-terminal pair in raw mode for tests of serial lines: the code
// under test opens the slave by its path, the test plays the device on the
// master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class RawPty {
  public:
    RawPty() = default;
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;
    ~RawPty() {
        if (master >= 0) close(master);
    }

    // Opens the pair; false when the machine has no pseudo-terminals.
    bool Open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        slave = ptsname(master);
        struct termios tio;
        if (tcgetattr(master, &tio) != 0) return false;
        cfmakeraw(&tio);
        return tcsetattr(master, TCSANOW, &tio) == 0;
    }

    // What the device received, until nothing more comes within waitMs.
    std::string Reads(int waitMs = 200) const {
        std::string got;
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    int master = -1;
    std::string slave;
};

}  // namespace testsupport
