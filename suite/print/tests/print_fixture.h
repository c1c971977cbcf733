// Test fixture for report printing: a scratch working directory, parallel
// port 0 connected to a file there, the built-in printer definitions, a
// fresh print job and a headless console with a blank screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "suite/host/headless_console.h"
#include "suite/host/ports.h"
#include "suite/print/graphics_page.h"
#include "suite/print/print_job.h"
#include "suite/runtime/colours.h"
#include "suite/runtime/config.h"
#include "suite/runtime/printer_defs.h"
#include "suite/screen/screen.h"
#include "tests/support/fake_console.h"
#include "tests/support/scratch.h"

// A colour display with window 1 over the screen, the built-in printer
// definitions with the matrix printer chosen, and a fresh print job.
inline void StartPrintingScreen() {
    Config = SystemConfig{};
    Config.DisplayType = 3;
    const uint16_t* colours = ColourTable(3);
    for (int i = 0; i < kColourCount; ++i) Config.ColourSet[i] = colours[i];
    FillPrinterDefinitions("", Config.Printers);
    Config.PrinterType = 'M';
    Config.PoundText[0] = static_cast<char>(156);
    Config.PoundText[1] = 0;
    Config.StationCode[0] = 'P';
    PrintJob = PrintJobState{};
    GraphicsPage = GraphicsPageState{};
    ScreenSetup setup{};
    setup.ImageSize[0] = 4000;
    setup.DisplayType = 3;
    InitScreen(&setup);
    WindowGeometry whole{1, 1, 80, 25, 1, 1, 80, 25, kShapeUnderline, 0x17};
    FrameStyle none{};
    uint8_t one = 1;
    OpenWindow(&whole, &none, &one);
}

class PrintTest : public ::testing::Test {
  protected:
    PrintTest()
        : cwd_(dir_.path()),
          lpt1_("SUITE_LPT1", ("file:" + (dir_ / "lpt1.out")).c_str()),
          lpt2_("SUITE_LPT2", nullptr),
          drive_("SUITE_DRIVE_CURRENT", nullptr) {
        host::ResetPorts();
        StartPrintingScreen();
    }
    ~PrintTest() override { host::ResetPorts(); }

    // Everything parallel port 0 has been sent so far.
    std::string Printed() {
        host::EndPortJobs();
        return testsupport::ReadBytes(dir_ / "lpt1.out").value_or("");
    }
    void ClearPrinted() {
        host::EndPortJobs();
        testsupport::WriteBytes(dir_ / "lpt1.out", "");
    }

    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_;
    testsupport::EnvVar lpt1_, lpt2_, drive_;
    testsupport::FakeConsole console_;
};
