// The port services on their targets: fallback files, files, print queues,
// devices and a serial line over a pseudo-terminal pair.
#include "suite/host/ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "suite/host/clock.h"
#include "suite/host/port_targets.h"
#include "tests/support/pty.h"
#include "tests/support/scratch.h"

namespace {

using namespace std::string_literals;
using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

// A scratch working directory with the port settings cleared.
class PortsTest : public ::testing::Test {
  protected:
    PortsTest()
        : cwd_(dir_.path()),
          lpt1_("SUITE_LPT1", nullptr),
          lpt2_("SUITE_LPT2", nullptr),
          com1_("SUITE_COM1", nullptr),
          com2_("SUITE_COM2", nullptr) {
        host::ResetPorts();
    }
    ~PortsTest() override { host::ResetPorts(); }

    void Send(int port, const std::string& bytes) {
        // What became of the bytes is read from the port's target.
        for (char c : bytes) (void)host::PrinterPortWrite(port, static_cast<uint8_t>(c));
    }
    // A stand-in queue program: records its arguments and its input per job.
    std::string QueueScript(const std::string& body) {
        std::string path = dir_ / "queue.sh";
        EXPECT_TRUE(WriteBytes(path, "#!/bin/sh\n" + body + "\n"));
        chmod(path.c_str(), 0755);
        return path;
    }

    ScratchDir dir_;
    CurrentDir cwd_;
    EnvVar lpt1_, lpt2_, com1_, com2_;
};

TEST_F(PortsTest, UnconfiguredPortsAppendToFilesNamedAfterThem) {
    ASSERT_TRUE(WriteBytes(dir_ / "LPT2.PRN", "old"));
    EXPECT_EQ(host::PrinterPortStatus(0), host::kPrinterReady);
    Send(0, std::string("A\0\xff\r\n", 5));
    Send(1, "B");
    host::EndPortJobs();
    Send(0, "C");
    EXPECT_EQ(host::SerialPortSend(0, 'D') & host::kLineTimeOut, 0);
    host::EndPortJobs();
    EXPECT_EQ(ReadBytes(dir_ / "LPT1.PRN"), std::string("A\0\xff\r\nC", 6));
    EXPECT_EQ(ReadBytes(dir_ / "LPT2.PRN"), "oldB");
    EXPECT_EQ(ReadBytes(dir_ / "COM1.PRN"), "D");
}

TEST_F(PortsTest, FileTargetIsAppendedTo) {
    std::string out = dir_ / "printer.out";
    ASSERT_TRUE(WriteBytes(out, "kept|"));
    EnvVar setting("SUITE_LPT1", ("file:" + out).c_str());
    host::ResetPorts();
    Send(0, "new");
    host::EndPortJobs();
    EXPECT_EQ(ReadBytes(out), "kept|new");
    EXPECT_FALSE(testsupport::Exists(dir_ / "LPT1.PRN"));
}

TEST_F(PortsTest, QueueGetsOneSpoolJobPerPrintJob) {
    std::string script = QueueScript("{ echo \"job $*\"; cat; echo; } >> " + dir_ / "spool");
    EnvVar setting("SUITE_LPT2", ("queue:" + script + " -d \"Front office\" -o raw").c_str());
    host::ResetPorts();
    EXPECT_EQ(host::PrinterPortStatus(1), host::kPrinterReady);
    Send(1, std::string("one\0\xff", 5));
    host::EndPortJobs();
    Send(1, "two");
    host::EndPortJobs();
    host::EndPortJobs();  // no output since the last job: no empty job
    EXPECT_EQ(ReadBytes(dir_ / "spool"),
              "job -d Front office -o raw\none\0\xff\njob -d Front office -o raw\ntwo\n"s);
    EXPECT_FALSE(testsupport::Exists(dir_ / "LPT2.PRN"));
}

TEST_F(PortsTest, FailedQueueJobGoesToTheFallbackFile) {
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"reads all, then fails", "cat > /dev/null; exit 3"},
        {"exits without reading", "exit 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((dir_ / "LPT1.PRN").c_str());
        std::string script = QueueScript(c.body);
        EnvVar setting("SUITE_LPT1", ("queue:" + script).c_str());
        host::ResetPorts();
        std::string job(100000, 'x');  // more than a pipe holds
        Send(0, job);
        host::EndPortJobs();
        EXPECT_EQ(ReadBytes(dir_ / "LPT1.PRN"), job);
    }
}

TEST_F(PortsTest, TargetThatCannotBeOpenedIsNotResponding) {
    const char* settings[] = {"device:/nonexistent/lp0", "queue:no-such-spooler-program -o raw",
                              "file:/nonexistent/dir/out"};
    for (const char* value : settings) {
        SCOPED_TRACE(value);
        unlink((dir_ / "LPT1.PRN").c_str());
        EnvVar setting("SUITE_LPT1", value);
        host::ResetPorts();
        EXPECT_EQ(host::PrinterPortStatus(0), host::kPrinterTimeOut);
        // The bytes are not lost: they go to the port's own file.
        uint8_t status = host::PrinterPortWrite(0, 'Z');
        EXPECT_EQ(status & host::kPrinterTimeOut, 0);
        EXPECT_NE(status & host::kPrinterIoError, 0);
        host::EndPortJobs();
        EXPECT_EQ(ReadBytes(dir_ / "LPT1.PRN"), "Z");
    }
}

TEST_F(PortsTest, PortNumberWithoutAPortNeverHoldsTheSender) {
    // A printer definition may name LPT3: its status is "not responding",
    // but a write must not report a time-out, which senders retry for ever.
    EXPECT_EQ(host::PrinterPortStatus(2), host::kPrinterTimeOut);
    uint8_t status = host::PrinterPortWrite(2, 'Q');
    EXPECT_EQ(status & host::kPrinterTimeOut, 0);
    EXPECT_NE(status & host::kPrinterIoError, 0);
    EXPECT_EQ(ReadBytes(dir_ / "LPT3.PRN"), "Q");
    EXPECT_EQ(host::PrinterPortWrite(-1, 'R') & host::kPrinterTimeOut, 0);
}

TEST_F(PortsTest, WritableDeviceCountsAsReady) {
    EnvVar setting("SUITE_LPT1", "/dev/null");
    host::ResetPorts();
    EXPECT_EQ(host::PrinterPortStatus(0), host::kPrinterReady);
    EXPECT_EQ(host::PrinterPortWrite(0, 'x'), host::kPrinterReady);
    host::EndPortJobs();
    EXPECT_FALSE(testsupport::Exists(dir_ / "LPT1.PRN"));
}

// A pseudo-terminal pair: the port opens the slave, the test is the device.
class SerialLineTest : public PortsTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.Open());
        master_ = pty_.master;
        slave_ = pty_.slave;
    }
    void TearDown() override { host::ResetPorts(); }
    // What the device received within a short wait.
    std::string DeviceReads() { return pty_.Reads(); }
    struct termios SlaveSettings() {
        struct termios tio {};
        int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        tcgetattr(fd, &tio);
        close(fd);
        return tio;
    }

    testsupport::RawPty pty_;
    int master_ = -1;
    std::string slave_;
};

TEST(SerialParams, DecodesTheInitialisationByte) {
    struct Case {
        uint8_t params;
        long baud;
        char parity;
        int dataBits;
        int stopBits;
    };
    const Case cases[] = {
        {0xE3, 9600, 'n', 8, 1}, {0xBE, 2400, 'e', 7, 2}, {0x4A, 300, 'o', 7, 1},
        {0x00, 110, 'n', 5, 1},  {0x31, 150, 'n', 6, 1},  {0x9B, 1200, 'e', 8, 1},
        {0x75, 600, 'n', 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.params));
        host::ports::LineSettings line = host::ports::LineFromParams(c.params);
        EXPECT_EQ(line.baud, c.baud);
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.dataBits, c.dataBits);
        EXPECT_EQ(line.stopBits, c.stopBits);
    }
}

// A pseudo-terminal keeps its speed and stop bits (it forces 8 bits without
// parity, so those are checked on the decoding above).
TEST_F(SerialLineTest, InitialisationSetsTheLine) {
    struct Case {
        uint8_t params;
        const char* baud;
        const char* stopBits;
        speed_t speed;
        bool twoStops;
    };
    const Case cases[] = {
        {0xE3, "", "", B9600, false},
        {0xBE, "", "", B2400, true},
        {0x00, "4800", "2", B4800, true},  // zeros: the settings
        {0x00, "", "", B9600, false},      // zeros, no settings
    };
    EnvVar device("SUITE_COM1", slave_.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.params));
        EnvVar baud("SUITE_COM1_BAUD", *c.baud ? c.baud : nullptr);
        EnvVar stops("SUITE_COM1_STOPBITS", *c.stopBits ? c.stopBits : nullptr);
        host::ResetPorts();
        uint16_t status = host::SerialPortInit(0, c.params);
        EXPECT_NE((status >> 8) & host::kLineHoldingEmpty, 0);
        EXPECT_EQ((status >> 8) & host::kLineTimeOut, 0);
        struct termios tio = SlaveSettings();
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ(tio.c_iflag & IXON, 0u);
    }
}

TEST_F(SerialLineTest, ReceiveFromADeviceThatHungUpWaitsLikeAQuietLine) {
    EnvVar device("SUITE_COM1", slave_.c_str());
    EnvVar timeout("SUITE_COM1_TIMEOUT", "50");
    host::ResetPorts();
    (void)host::SerialPortInit(0, 0xE3);  // the line's status is what is tested below
    close(master_);                       // the device goes away
    master_ = -1;
    host::FakeClock clock;
    host::SetClockSource(&clock);
    // An XOFF wait or a line read calls this until a byte comes: each call
    // must rest instead of returning at once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(host::SerialPortReceive(0), host::kLineTimeOut << 8);
    host::SetClockSource(nullptr);
    EXPECT_EQ(clock.pausedMs, 3 * 50);
}

TEST_F(SerialLineTest, SendReceiveAndTimeOut) {
    EnvVar device("SUITE_COM2", slave_.c_str());
    EnvVar timeout("SUITE_COM2_TIMEOUT", "50");
    host::ResetPorts();
    (void)host::SerialPortInit(1, 0xE3);  // the line's status is what is tested below
    EXPECT_EQ(host::SerialPortSend(1, 0xC9) & host::kLineTimeOut, 0);
    EXPECT_EQ(DeviceReads(), "\xC9");

    EXPECT_EQ((host::SerialPortStatus(1) >> 8) & host::kLineDataReady, 0);
    EXPECT_EQ(host::SerialPortReceive(1), host::kLineTimeOut << 8);
    ASSERT_EQ(write(master_, "\xF1", 1), 1);
    // The handshake: the byte is there to be read on the port's side (seen
    // through a descriptor of the test's own, which takes nothing).
    const int watch = open(slave_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(watch, 0);
    struct pollfd p = {watch, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    close(watch);
    EXPECT_NE((host::SerialPortStatus(1) >> 8) & host::kLineDataReady, 0);
    EXPECT_EQ(host::SerialPortReceive(1), 0xF1);
}

TEST_F(SerialLineTest, MissingSerialDeviceTimesOutButKeepsOutput) {
    EnvVar device("SUITE_COM1", "device:/nonexistent/ttyS9");
    host::ResetPorts();
    EXPECT_NE((host::SerialPortInit(0, 0xE3) >> 8) & host::kLineTimeOut, 0);
    EXPECT_EQ(host::SerialPortSend(0, 'q') & host::kLineTimeOut, 0);
    host::EndPortJobs();
    EXPECT_EQ(ReadBytes(dir_ / "COM1.PRN"), "q");
}

}  // namespace
