// Serial port primitives over a pseudo-terminal pair: the test plays the
// device on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "suite/host/headless_console.h"
#include "suite/host/ports.h"
#include "suite/screen/ports.h"
#include "tests/support/pty.h"
#include "tests/support/scratch.h"

namespace {

// Hands a key only after the program has polled a few times without one.
class LateKeys : public host::HeadlessConsole {
  public:
    explicit LateKeys(int after) : after_(after), previous_(host::InstalledConsole()) {
        host::SetConsole(this);
    }
    ~LateKeys() override { host::SetConsole(previous_); }
    int PollByte() override {
        if (++polls_ <= after_) return -1;
        return HeadlessConsole::PollByte();
    }

  private:
    int after_;
    int polls_ = 0;
    host::Console* previous_;
};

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

TEST_F(SerialPty, XoffHoldsUntilTheDeviceSendsAgain) {
    DeviceSends("\x13");  // XOFF
    uint16_t result = 0;
    std::thread sender([&] { result = SerialSend(0, 'K'); });
    EXPECT_EQ(DeviceReads(300), "");  // held
    DeviceSends("\x11", false);       // XON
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
    LateKeys console(3);
    ASSERT_EQ(console.PushKeys("{F1}"), 0);
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    DeviceSends("C");
    EXPECT_EQ(SerialReadLine(0, buffer, sizeof buffer), 256 + 59);
    EXPECT_EQ(buffer[0], 'C');
    EXPECT_EQ(buffer[1], 'Z');  // not terminated
}

TEST_F(SerialPty, TerminalShowsBurstsAndSendsKeys) {
    LateKeys console(2);
    ASSERT_EQ(console.PushKeys("q{Esc}"), 0);
    host::SetCursorPosition(0, 5);
    DeviceSends("hi\r\nyo");
    SerialTerminal(0);
    EXPECT_EQ(console.Text(5).substr(0, 2), "hi");
    EXPECT_EQ(console.Text(6).substr(0, 2), "yo");
    EXPECT_EQ(DeviceReads(), "q");  // the key, once; Esc is not sent
}

}  // namespace
