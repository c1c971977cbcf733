// Printer output through the port primitives, captured from ports
// connected to files.
#include <gtest/gtest.h>

#include <string>

#include "suite/host/ports.h"
#include "suite/screen/ports.h"
#include "tests/support/scratch.h"

namespace {

using namespace std::string_literals;

// The tests print through the port primitives, and Sent ends the port jobs before it reads back
// the file a port wrote in the scratch directory. The member order matters: dir_ is built first
// because cwd_ needs its path, and is therefore destroyed last.
class PortsPrintTest : public ::testing::Test {
  protected:
    PortsPrintTest()
        : cwd_(dir_.path()),
          lpt1_("SUITE_LPT1", nullptr),
          lpt2_("SUITE_LPT2", nullptr),
          com1_("SUITE_COM1", nullptr) {
        host::ResetPorts();
    }
    ~PortsPrintTest() override { host::ResetPorts(); }
    std::string Sent(const char* file) {
        host::EndPortJobs();
        return testsupport::ReadBytes(dir_ / file).value_or("");
    }

    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_;
    testsupport::EnvVar lpt1_, lpt2_, com1_;
};

TEST_F(PortsPrintTest, TextAndBytes) {
    // The literal is split because a hex escape would otherwise take the b as another digit.
    PrintString(0, 0,
                "a\xff"
                "b");
    PrintString(0, 0, "");
    PrintChar(0, 0, 255);
    uint16_t result = PrintChar(0, 0, 0x41);
    EXPECT_EQ(result, 0x0041);  // high byte 0 on a parallel port
    PutCharLpt1(255);
    PutCharLpt2('2');
    PrintString(0, 1, "\xff");
    // Byte 255 arrives as 0 from PrintString and PutCharLpt1 but unchanged from PrintChar. The s
    // suffix keeps the zero bytes in the expected string.
    EXPECT_EQ(Sent("LPT1.PRN"),
              "a\0b\xff"
              "A\0"s);
    EXPECT_EQ(Sent("LPT2.PRN"), "2\0"s);
}

TEST_F(PortsPrintTest, SerialPrinterText) {
    SerialPortSpec line{0xE3, 0};
    EXPECT_EQ((SerialInit(&line) >> 8) & host::kLineTimeOut, 0);
    uint16_t result = PrintString(1, 0, "x\xffy");
    EXPECT_NE(result >> 8, 0xFF);
    EXPECT_EQ(Sent("COM1.PRN"), "x\0y"s);
}

}  // namespace
