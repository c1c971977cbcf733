// The serial ports on their targets: a serial device configured with termios,
// or a file or print queue that only takes output.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "suite/host/clock.h"
#include "suite/host/port_targets.h"
#include "suite/host/ports.h"
#include "suite/host/settings.h"

namespace host {
namespace {

using ports::Target;
using ports::TargetKind;

constexpr uint8_t kModemPresent = 0xB0;  // carrier detect, data set ready, clear to send
constexpr uint8_t kLineIdle = kLineHoldingEmpty | kLineShiftEmpty;
constexpr uint16_t kTimedOutStatus = kLineTimeOut << 8;

bool ValidPort(int port) {
    return port >= 0 && port < kSerialPorts;
}

using ports::LineSettings;

long SettingNumber(const std::string& key, long fallback) {
    std::string value = Setting(key.c_str());
    char* end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    return end == value.c_str() ? fallback : number;
}

LineSettings FromSettings(int port) {
    std::string prefix = port == 0 ? "com1." : "com2.";
    LineSettings line;
    line.baud = SettingNumber(prefix + "baud", 9600);
    std::string parity = Setting((prefix + "parity").c_str(), "none");
    line.parity = parity.empty() ? 'n' : static_cast<char>(std::tolower(parity[0]));
    if (line.parity != 'o' && line.parity != 'e') line.parity = 'n';
    line.dataBits = static_cast<int>(std::clamp(SettingNumber(prefix + "databits", 8), 5L, 8L));
    line.stopBits = SettingNumber(prefix + "stopbits", 1) == 2 ? 2 : 1;
    return line;
}

speed_t Speed(long baud) {
    switch (baud) {
        case 110:
            return B110;
        case 150:
            return B150;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B9600;
    }
}

// Raw 8-bit line; flow control stays with the callers (XOFF handling of the
// serial send), so the driver's own XON/XOFF is off.
void Configure(int fd, const LineSettings& line) {
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[line.dataBits - 5] | CLOCAL | CREAD;
    if (line.parity != 'n') tio.c_cflag |= PARENB;
    if (line.parity == 'o') tio.c_cflag |= PARODD;
    if (line.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, Speed(line.baud));
    cfsetospeed(&tio, Speed(line.baud));
    tcsetattr(fd, TCSANOW, &tio);
}

uint8_t ModemStatus(int fd) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return kModemPresent;
    uint8_t status = 0;
    if (bits & TIOCM_CAR) status |= 0x80;
    if (bits & TIOCM_RNG) status |= 0x40;
    if (bits & TIOCM_DSR) status |= 0x20;
    if (bits & TIOCM_CTS) status |= 0x10;
    return status;
}

uint8_t LineStatus(int fd) {
    struct pollfd p = {fd, POLLIN | POLLOUT, 0};
    uint8_t status = 0;
    if (poll(&p, 1, 0) > 0) {
        if (p.revents & POLLIN) status |= kLineDataReady;
        if (p.revents & POLLOUT) status |= kLineHoldingEmpty;
    }
    int queued = 0;
    if ((status & kLineHoldingEmpty) && (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0))
        status |= kLineShiftEmpty;
    return status;
}

// A serial device open for use, or nullptr for targets that only take output.
Target* OpenDevice(int port) {
    Target& target = ports::SerialTarget(port);
    if (target.kind != TargetKind::kDevice) return nullptr;
    if (target.fd < 0) {
        if (!ports::OpenTarget(target)) return nullptr;
        Configure(target.fd, FromSettings(port));
    }
    return &target;
}

}  // namespace

uint16_t SerialPortInit(int port, uint8_t params) {
    if (!ValidPort(port)) return kTimedOutStatus;
    Target* device = OpenDevice(port);
    if (device == nullptr) {
        Target& target = ports::SerialTarget(port);
        return target.kind == TargetKind::kDevice ? kTimedOutStatus
                                                  : (kLineIdle << 8) | kModemPresent;
    }
    Configure(device->fd, params != 0 ? ports::LineFromParams(params) : FromSettings(port));
    return static_cast<uint16_t>((LineStatus(device->fd) << 8) | ModemStatus(device->fd));
}

uint16_t SerialPortStatus(int port) {
    if (!ValidPort(port)) return kTimedOutStatus;
    Target* device = OpenDevice(port);
    if (device == nullptr) {
        return ports::SerialTarget(port).kind == TargetKind::kDevice
                   ? kTimedOutStatus
                   : (kLineIdle << 8) | kModemPresent;
    }
    return static_cast<uint16_t>((LineStatus(device->fd) << 8) | ModemStatus(device->fd));
}

uint8_t SerialPortSend(int port, uint8_t byte) {
    if (!ValidPort(port)) return kLineTimeOut;
    Target& target = ports::SerialTarget(port);
    if (target.kind == TargetKind::kDevice) OpenDevice(port);
    switch (ports::WriteTarget(target, &byte, 1)) {
        case ports::WriteResult::kWritten:
            return kLineIdle;
        case ports::WriteResult::kTimedOut:
            return kLineTimeOut;
        case ports::WriteResult::kFailed:
            break;
    }
    // The target refused the byte: keep it in the port's own file.
    return ports::AppendFallback(target, &byte, 1) ? kLineIdle : kLineTimeOut;
}

uint16_t SerialPortReceive(int port) {
    if (!ValidPort(port)) return kTimedOutStatus;
    Target* device = OpenDevice(port);
    if (device == nullptr) {
        // Nothing ever arrives from a file or a queue: wait as a line would.
        Pause(std::min(ports::SerialTarget(port).timeoutMs, 100));
        return kTimedOutStatus;
    }
    struct pollfd p = {device->fd, POLLIN, 0};
    for (;;) {
        int n = poll(&p, 1, device->timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return kTimedOutStatus;
        if (n > 0 && (p.revents & POLLIN) != 0) {
            uint8_t byte = 0;
            ssize_t got = read(device->fd, &byte, 1);
            if (got == 1) return byte;
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        }
        // The device has hung up or failed: nothing can arrive, and the
        // answer comes at once. Wait as a quiet line would, so that a
        // caller waiting for a byte does not spin.
        Pause(std::min(device->timeoutMs, 100));
        return kTimedOutStatus;
    }
}

}  // namespace host
