// The real clock against the system's (date, time, free memory, ticks at
// 18.2 a second) and the fake clock that replaces it in tests.
#include "suite/host/clock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

TEST(ClockTest, RealClockAgreesWithTheSystem) {
    // Bracket with the clock Now() reads: time() may read a coarser clock
    // that lags it by a few milliseconds across a second boundary.
    auto realSeconds = [] {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    time_t before = realSeconds();
    host::DateTime now = host::Now();
    time_t after = realSeconds();
    tm lo, hi;
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    EXPECT_GE(now.year, lo.tm_year + 1900);
    EXPECT_LE(now.year, hi.tm_year + 1900);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    int seconds = now.hour * 3600 + now.minute * 60 + now.second;
    int loSeconds = lo.tm_hour * 3600 + lo.tm_min * 60 + lo.tm_sec;
    int hiSeconds = hi.tm_hour * 3600 + hi.tm_min * 60 + hi.tm_sec;
    if (loSeconds <= hiSeconds) {  // not across midnight
        EXPECT_GE(seconds, loSeconds);
        EXPECT_LE(seconds, hiSeconds);
    }
    EXPECT_GE(now.hundredths, 0);
    EXPECT_LE(now.hundredths, 99);
}

// A "Name: value kB" line of a /proc file, in bytes.
long long ProcBytes(const char* file, const char* name) {
    FILE* f = fopen(file, "r");
    if (f == nullptr) return -1;
    char line[256];
    long long kb = -1;
    while (fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, name, std::strlen(name)) == 0)
            kb = std::atoll(line + std::strlen(name));
    fclose(f);
    return kb * 1024;
}

TEST(ClockTest, FreeMemoryIsAvailableMemoryCappedByTheAddressLimit) {
    long long available = ProcBytes("/proc/meminfo", "MemAvailable:");
    ASSERT_GT(available, 0);
    long free = host::FreeMemory();
    EXPECT_GT(free, available / 2);
    EXPECT_LT(free, available * 2);

    // In a child, with room for 64 MiB more address space; after a second,
    // so that the reading is taken afresh.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const long long room = 64LL << 20;
        long long size = ProcBytes("/proc/self/status", "VmSize:");
        rlimit limit{static_cast<rlim_t>(size + room), static_cast<rlim_t>(size + room)};
        if (size <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        host::Pause(1100);
        long capped = host::FreeMemory();
        _exit(capped > 0 && capped <= room ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ClockTest, TicksRunAtEighteenPointTwoASecond) {
    uint32_t start = host::Ticks();
    host::Pause(330);  // six ticks of 55 ms
    uint32_t elapsed = host::Ticks() - start;
    EXPECT_GE(elapsed, 5u);
    EXPECT_LE(elapsed, 200u);  // generous for a loaded machine, far below 330 ms
}

TEST(ClockTest, FakeClockReplacesEveryReadingAndPausesMoveTicks) {
    host::FakeClock fake;
    fake.now.year = 1999;
    fake.ticks = 100;
    fake.freeMemory = 1234;
    host::SetClockSource(&fake);
    EXPECT_EQ(host::Now().year, 1999);
    EXPECT_EQ(host::FreeMemory(), 1234);
    // Ten pauses of 55 ms are ten ticks; a hundred of 10 ms add up too.
    for (int i = 0; i < 10; ++i) host::Pause(55);
    EXPECT_EQ(host::Ticks(), 110u);
    for (int i = 0; i < 100; ++i) host::Pause(10);
    EXPECT_EQ(host::Ticks(), 128u);  // 1550 ms in all = 28.2 ticks
    EXPECT_EQ(fake.pausedMs, 1550);
    host::SetClockSource(nullptr);
    EXPECT_NE(host::Now().year, 1999);
}

}  // namespace
