// In-process runs of the reorganisation: a scratch office directory made
// current, a fixed clock on 20/12/26, the headless console with window 1
// open over the whole screen, the main computer's terminal number, and
// helpers to write a client pair and read one back through the store.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/tests/client_fixture.h"
#include "klendo/tests/pair_io.h"
#include "suite/host/clock.h"
#include "suite/host/headless_console.h"
#include "suite/runtime/colours.h"
#include "suite/runtime/config.h"
#include "suite/runtime/title.h"
#include "suite/screen/screen.h"
#include "suite/store/store.h"
#include "tests/support/scratch.h"

class ReorganisationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok() && cwd_.ok());
        clock_.now = host::DateTime{2026, 12, 20, 10, 0, 0, 0};
        host::SetClockSource(&clock_);
        MakeDateText();
        std::memset(&Config, 0, sizeof Config);
        std::memcpy(Config.StationCode, "N00", 4);
        Config.DisplayType = 4;
        std::memcpy(Config.ColourSet, ColourTable(4), sizeof Config.ColourSet);
        ParseCodeList("176-223, ", Config.BoxRange, sizeof Config.BoxRange);
        SelectBoxStyle(2);
        ScreenSetup setup{};
        setup.ImageSize[0] = 4040;
        setup.DisplayType = 4;
        InitScreen(&setup);
        const WindowGeometry whole{1, 1, 80, 25, 1, 1, 80, 25, kShapeUnderline, 0x10};
        const FrameStyle noFrame{};
        const uint8_t first = 1;
        OpenWindow(&whole, &noFrame, &first);
        ResetRunState();
        ResetRecordSet();
        StoreWriteFailed = 0;
    }
    void TearDown() override { host::SetClockSource(nullptr); }

    std::string Path(const std::string& name) const { return dir_ / name; }

    static void NameSet(const char* base) { pairio::NameSet(base); }

    static void WritePair(const char* base, const std::vector<fixture::Record>& records,
                          const char* headerText = "CLIENTS OF THE TEST OFFICE") {
        ASSERT_TRUE(pairio::Write(base, records, headerText)) << base;
    }
    static std::vector<fixture::Record> ReadPair(const char* base) { return pairio::Read(base); }

    // The pair as the expected records make it, added in the pass's order,
    // as bytes of both files.
    std::pair<std::string, std::string> ExpectedPairBytes(const fixture::Expected& e,
                                                          const char* headerText) {
        WritePair("EXPECTED", pairio::InAddOrder(e), headerText);
        return {Bytes("EXPECTED.DB1"), Bytes("EXPECTED.DB2")};
    }

    std::string Bytes(const std::string& name) const {
        return testsupport::ReadBytes(Path(name)).value_or("(absent)");
    }

    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_{dir_.path()};
    host::FakeClock clock_;
    host::ScopedHeadlessConsole console_;
};

using pairio::Describe;
