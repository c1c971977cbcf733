// The real clock: system time, monotonic ticks and available memory.
#include "suite/host/clock.h"

#include <errno.h>
#include <sys/resource.h>
#include <time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "suite/host/terminal.h"

namespace host {

namespace {

long long Milliseconds(const timespec& ts) {
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

long long MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Milliseconds(ts);
}

long long CoarseMonotonicMs() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return MonotonicMs();
    return Milliseconds(ts);
}

namespace {

double MonotonicSeconds() {
    return static_cast<double>(MonotonicMs()) / 1000.0;
}

// Taken when the program is loaded, so ticks count from the start.
const double startSeconds = MonotonicSeconds();

// A "Name: value kB" line of a /proc file, in bytes; -1 when absent.
long long ProcValue(const char* file, const char* name) {
    std::FILE* f = std::fopen(file, "r");
    if (f == nullptr) return -1;
    char line[256];
    long long value = -1;
    std::size_t len = std::strlen(name);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, name, len) == 0 && line[len] == ':') {
            value = std::strtoll(line + len + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

long ReadFreeMemory() {
    long long available = ProcValue("/proc/meminfo", "MemAvailable");
    if (available < 0) available = 0;
    // An address space limit caps what this program can still take.
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        long long used = ProcValue("/proc/self/status", "VmSize");
        long long room = static_cast<long long>(limit.rlim_cur) - (used > 0 ? used : 0);
        if (room < 0) room = 0;
        if (room < available) available = room;
    }
    return available > LONG_MAX ? LONG_MAX : static_cast<long>(available);
}

class RealClock : public ClockSource {
  public:
    DateTime Now() override {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local;
        localtime_r(&ts.tv_sec, &local);
        return DateTime{local.tm_year + 1900,
                        local.tm_mon + 1,
                        local.tm_mday,
                        local.tm_hour,
                        local.tm_min,
                        local.tm_sec > 59 ? 59 : local.tm_sec,
                        static_cast<int>(ts.tv_nsec / 10000000)};
    }

    uint32_t Ticks() override {
        double elapsed = MonotonicSeconds() - startSeconds;
        return static_cast<uint32_t>(static_cast<unsigned long long>(elapsed * 18.2));
    }

    // The keyboard loop asks on every poll: read the system at most once a
    // second.
    long FreeMemory() override {
        double now = MonotonicSeconds();
        if (cachedAt_ < 0 || now - cachedAt_ >= 1.0) {
            cached_ = ReadFreeMemory();
            cachedAt_ = now;
        }
        return cached_;
    }

    void Pause(int milliseconds) override {
        // The screen is brought up to date whenever the program waits.
        RefreshDisplayIfOpen();
        if (milliseconds <= 0) return;
        timespec want{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
        timespec left;
        while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
    }

  private:
    double cachedAt_ = -1;
    long cached_ = 0;
};

RealClock realClock;
ClockSource* current = nullptr;

}  // namespace

ClockSource& Clock() {
    return current != nullptr ? *current : realClock;
}

void SetClockSource(ClockSource* source) {
    current = source;
}

}  // namespace host
