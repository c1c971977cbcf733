// Clock and memory: the date, the time of day, timer ticks, free memory.
//
// The real source reads the system clock. Tests install a fake with
// SetClockSource to fix every value.
#pragma once

#include <cstdint>

namespace host {

struct DateTime {
    int year;    // e.g. 2026
    int month;   // 1..12
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59
    int hundredths;
};

class ClockSource {
  public:
    virtual ~ClockSource() = default;
    virtual DateTime Now() = 0;
    // Timer ticks since the program started, 18.2 a second.
    virtual uint32_t Ticks() = 0;
    // Bytes of memory still available to the program.
    virtual long FreeMemory() = 0;
    // Waits about the given milliseconds (idle polls, lock retries).
    virtual void Pause(int milliseconds) = 0;
};

// Milliseconds of the machine's monotonic clock: the real elapsed time, which
// no fake clock changes (escape delays, idle time, refresh intervals).
long long MonotonicMs();
// The same clock read coarsely (a few milliseconds fine) and several times
// cheaper, for a time asked at every step of a long pass (the display's
// refresh interval).
long long CoarseMonotonicMs();

// The clock in use (the real one unless a test installed another).
ClockSource& Clock();
// Installs source (nullptr restores the real clock). Not owned.
void SetClockSource(ClockSource* source);

inline DateTime Now() {
    return Clock().Now();
}
inline uint32_t Ticks() {
    return Clock().Ticks();
}
inline long FreeMemory() {
    return Clock().FreeMemory();
}
inline void Pause(int milliseconds) {
    Clock().Pause(milliseconds);
}

// A clock that stands still until a test moves it or pauses.
class FakeClock : public ClockSource {
  public:
    DateTime now{2026, 12, 20, 9, 30, 0, 0};
    uint32_t ticks = 0;
    long freeMemory = 400000;
    int pausedMs = 0;
    DateTime Now() override { return now; }
    uint32_t Ticks() override { return ticks; }
    long FreeMemory() override { return freeMemory; }
    // Pausing moves the ticks on at 18.2 a second, counted over the whole
    // paused time so that many short pauses add up like one long one.
    void Pause(int milliseconds) override {
        long long before = static_cast<long long>(pausedMs) * 182 / 10000;
        pausedMs += milliseconds;
        long long after = static_cast<long long>(pausedMs) * 182 / 10000;
        ticks += static_cast<uint32_t>(after - before);
    }
};

}  // namespace host
