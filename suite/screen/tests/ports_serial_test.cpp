// Serial port primitives over a pseudo-terminal pair: the test plays the
// device on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "suite/host/clock.h"
#include "suite/host/headless_console.h"
#include "suite/host/ports.h"
#include "suite/screen/ports.h"
#include "tests/support/fake_console.h"
#include "tests/support/pty.h"
#include "tests/support/scratch.h"

namespace {

class SerialPtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.Open());
        master_ = pty_.master;
        slave_ = pty_.slave;
        // A second look at the line, to wait for input without taking it.
        watch_ = open(slave_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watch_, 0);
    }
    void TearDown() override {
        host::ResetPorts();
        if (watch_ >= 0) close(watch_);
    }
    // The device sends bytes; with arrive, the test waits until they are
    // there to be read at the port.
    void DeviceSends(const std::string& bytes, bool arrive = true) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        struct pollfd p = {watch_, POLLIN, 0};
        if (arrive) {
            ASSERT_EQ(poll(&p, 1, 1000), 1);
        }
    }
    // What the device received within waitMs.
    std::string DeviceReads(int waitMs = 200) { return pty_.Reads(waitMs); }

    testsupport::EnvVar com1_{"SUITE_COM1", nullptr};
    testsupport::EnvVar timeout_{"SUITE_COM1_TIMEOUT", "30"};
    testsupport::RawPty pty_;
    int master_ = -1;
    int watch_ = -1;
    std::string slave_;
};

// com1 points at the pty slave for every test of the suite.
class SerialPty : public SerialPtyTest {
  protected:
    void SetUp() override {
        SerialPtyTest::SetUp();
        if (HasFatalFailure()) return;
        device_ = std::make_unique<testsupport::EnvVar>("SUITE_COM1", slave_.c_str());
        host::ResetPorts();
        SerialPortSpec line{0xE3, 0};
        SerialInit(&line);
    }
    std::unique_ptr<testsupport::EnvVar> device_;
};

// True once the sending thread has taken every byte from the line and waits
// in poll() for the next one; false when it finished sending first. /proc
// shows the system call the thread is in; the time limit only ends a hang.
bool WaitsForALineByte(int watch, const std::atomic<pid_t>& thread,
                       const std::atomic<bool>& finished) {
    const long long until = host::MonotonicMs() + 10000;
    while (host::MonotonicMs() < until && !finished) {
        struct pollfd p = {watch, POLLIN, 0};
        const bool lineEmpty = poll(&p, 1, 0) == 0;
        const std::string self = "/proc/self/task/" + std::to_string(thread.load());
        const long call =
            std::atol(testsupport::ReadBytes(self + "/syscall").value_or("-1").c_str());
        if (thread != 0 && lineEmpty && (call == SYS_poll || call == SYS_ppoll)) return true;
        usleep(1000);
    }
    return false;
}

TEST_F(SerialPty, XoffHoldsUntilTheDeviceSendsAgain) {
    DeviceSends("\x13");  // XOFF
    uint16_t result = 0;
    std::atomic<pid_t> senderThread{0};
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        senderThread = gettid();
        result = SerialSend(0, 'K');
        sent = true;
    });
    // The handshake: the sender has taken the XOFF and waits for more.
    EXPECT_TRUE(WaitsForALineByte(watch_, senderThread, sent));
    EXPECT_EQ(DeviceReads(0), "");  // held
    DeviceSends("\x11", false);     // XON
    sender.join();
    EXPECT_EQ(DeviceReads(), "K");  // sent once
    EXPECT_EQ(result & 0xFF, 'K');
    EXPECT_EQ((result >> 8) & host::kLineTimeOut, 0);
}

TEST_F(SerialPty, OtherBytesFromTheDeviceDoNotHold) {
    DeviceSends("z");
    EXPECT_EQ(SerialSend(0, 'k') & 0xFF, 'k');
    EXPECT_EQ(DeviceReads(), "k");
}

TEST_F(SerialPty, TextStopsAtAByteThatTimesOut) {
    // Fill the line until it takes no more: the device has stopped reading.
    int fill = open(slave_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fill, 0);
    char block[512];
    std::memset(block, '.', sizeof block);
    for (;;) {
        if (write(fill, block, sizeof block) > 0) continue;
        struct pollfd p = {fill, POLLOUT, 0};
        if (poll(&p, 1, 100) <= 0) break;  // no room for a while: full
    }
    close(fill);
    EXPECT_EQ(PrintString(1, 0, "xy"), 0xFF00 | 'x');
    std::string got = DeviceReads(100);
    EXPECT_EQ(got.find_first_not_of('.'), std::string::npos);  // neither x nor y
}

TEST_F(SerialPty, ReadLine) {
    host::ScopedHeadlessConsole console;
    char buffer[32];
    DeviceSends("A B\r");
    EXPECT_EQ(SerialReadLine(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "AB");

    DeviceSends("x\ny\xc1\r");  // LF kept, low seven bits
    EXPECT_EQ(SerialReadLine(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "x\nyA");

    DeviceSends(std::string(40, 'L') + "\r");  // longer than the buffer
    EXPECT_EQ(SerialReadLine(0, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), std::string(31, 'L'));
}

TEST_F(SerialPty, KeyEndsReadLineEarly) {
    testsupport::FakeConsole console;
    console.dryPolls = 3;  // the key comes after a few polls without one
    ASSERT_EQ(console.PushKeys("{F1}"), 0);
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    DeviceSends("C");
    EXPECT_EQ(SerialReadLine(0, buffer, sizeof buffer), 256 + 59);
    EXPECT_EQ(buffer[0], 'C');
    EXPECT_EQ(buffer[1], 'Z');  // not terminated
}

TEST_F(SerialPty, TerminalShowsBurstsAndSendsKeys) {
    testsupport::FakeConsole console;
    console.dryPolls = 2;
    ASSERT_EQ(console.PushKeys("q{Esc}"), 0);
    host::SetCursorPosition(0, 5);
    DeviceSends("hi\r\nyo");
    SerialTerminal(0);
    EXPECT_EQ(console.Text(5).substr(0, 2), "hi");
    EXPECT_EQ(console.Text(6).substr(0, 2), "yo");
    EXPECT_EQ(DeviceReads(), "q");  // the key, once; Esc is not sent
}

}  // namespace
