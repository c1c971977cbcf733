// What the terminal console costs: a full screen of changed cells, and the
// 10,000 counter updates of a long pass with a progress box, each sent to a
// pseudo-terminal whose other end counts the bytes. The baseline repaints
// the whole screen at every update, as a console without a shadow copy of
// the cells would have to.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "suite/host/ncurses_console.h"
#include "suite/render/cp437.h"

namespace {

// A pseudo-terminal of 80 x 25 whose output is read and counted.
class CountingPty {
  public:
    CountingPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master_, TIOCSWINSZ, &ws);
        reader_ = std::thread([this] {
            char buffer[65536];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) continue;
                ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) bytes_ += n;
            }
        });
    }
    ~CountingPty() {
        stop_ = true;
        reader_.join();
        close(slave_);
        close(master_);
    }
    int slave() const { return slave_; }
    // The bytes read so far, once the output has been quiet for a moment.
    long long Settled() {
        long long before;
        do {
            before = bytes_;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        } while (bytes_ != before);
        return before;
    }

  private:
    int master_ = -1, slave_ = -1;
    std::atomic<long long> bytes_{0};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

struct Fixture {
    CountingPty pty;
    std::unique_ptr<host::NcursesConsole> console;
    uint8_t cells[host::kTextMemorySize];
    Fixture() {
        host::TerminalOptions options;
        options.inputFd = pty.slave();
        options.outputFd = pty.slave();
        options.term = "xterm-256color";
        options.catchSignals = false;
        std::string error;
        console = host::NcursesConsole::Open(options, &error);
        if (!console) std::fprintf(stderr, "cannot open the console: %s\n", error.c_str());
        for (int i = 0; i < host::kTextMemorySize; i += 2) cells[i] = ' ', cells[i + 1] = 0x17;
    }
    void Put(int column, int row, const char* text, uint8_t attr) {
        for (int i = 0; text[i]; ++i) {
            cells[(row * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
            cells[(row * 80 + column + i) * 2 + 1] = attr;
        }
    }
    // A progress box as a long pass shows it.
    void DrawProgressBox() {
        Put(20, 9,
            "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
            "\xbb",
            0x1F);
        Put(20, 10, "\xba Records read       \xba", 0x1F);
        Put(20, 11, "\xba Records kept       \xba", 0x1F);
        Put(20, 12,
            "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
            "\xbc",
            0x1F);
    }
};

// Every cell of the screen changes at every redraw.
void BM_FullScreenOfChangedCells(benchmark::State& state) {
    Fixture f;
    if (!f.console) return state.SkipWithError("no console");
    f.console->Present(f.cells, 0, 0, host::kCursorUnderline);
    long long start = f.pty.Settled();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < host::kTextMemorySize; i += 2) {
            f.cells[i] = static_cast<uint8_t>('A' + (i / 2 + frame) % 26);
            f.cells[i + 1] = static_cast<uint8_t>(0x10 * (frame % 7 + 1) + (i / 2) % 16);
        }
        f.console->Present(f.cells, 0, 0, host::kCursorUnderline);
    }
    long long bytes = f.pty.Settled() - start;
    state.counters["bytes_per_redraw"] = static_cast<double>(bytes) / state.iterations();
}

// A counter in a progress box, refreshed at each update as a poll of the
// keyboard does.
void BM_CounterUpdates(benchmark::State& state) {
    Fixture f;
    if (!f.console) return state.SkipWithError("no console");
    f.DrawProgressBox();
    f.console->Present(f.cells, 0, 0, host::kCursorHidden);
    long long start = f.pty.Settled();
    int n = 0;
    for (auto _ : state) {
        char number[16];
        std::snprintf(number, sizeof number, "%6d", ++n);
        f.Put(35, 10, number, 0x1E);
        f.Put(35, 11, number, 0x1E);
        f.console->Present(f.cells, 0, 0, host::kCursorHidden);
    }
    long long bytes = f.pty.Settled() - start;
    state.counters["bytes_per_update"] = static_cast<double>(bytes) / state.iterations();
}

// Baseline: the same counter updates with the whole screen sent each time
// (cursor home, then every cell with its colours).
void BM_CounterUpdatesRepaintingAll(benchmark::State& state) {
    CountingPty pty;
    Fixture layout;  // only its cells; its console stays idle
    layout.DrawProgressBox();
    long long start = pty.Settled();
    int n = 0;
    std::string frame;
    for (auto _ : state) {
        char number[16];
        std::snprintf(number, sizeof number, "%6d", ++n);
        layout.Put(35, 10, number, 0x1E);
        layout.Put(35, 11, number, 0x1E);
        frame.assign("\x1b[H");
        int attr = -1;
        for (int i = 0; i < host::kTextMemorySize; i += 2) {
            if (layout.cells[i + 1] != attr) {
                attr = layout.cells[i + 1];
                char sgr[32];
                std::snprintf(sgr, sizeof sgr, "\x1b[0;%d;%dm", 30 + (attr & 7),
                              40 + ((attr >> 4) & 7));
                frame += sgr;
            }
            host::AppendUtf8(frame, host::Cp437ToUnicode(layout.cells[i]));
        }
        if (write(pty.slave(), frame.data(), frame.size()) < 0) return state.SkipWithError("write");
    }
    long long bytes = pty.Settled() - start;
    state.counters["bytes_per_update"] = static_cast<double>(bytes) / state.iterations();
}

BENCHMARK(BM_FullScreenOfChangedCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CounterUpdates)->Iterations(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CounterUpdatesRepaintingAll)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
