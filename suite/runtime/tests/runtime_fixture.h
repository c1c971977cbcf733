// The runtime's test fixture: a whole-screen window 1 on the tests' fake
// console with a fake clock, the built-in colours of a display type and
// double box lines, and the dispatcher's state as at program start. The
// forms' fixture builds on it with the form state.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "suite/host/clock.h"
#include "suite/host/headless_console.h"
#include "suite/runtime/chaining.h"
#include "suite/runtime/colours.h"
#include "suite/runtime/config.h"
#include "suite/runtime/dispatcher.h"
#include "suite/runtime/library_build.h"
#include "suite/runtime/printer_line.h"
#include "suite/runtime/title.h"
#include "suite/screen/screen.h"
#include "tests/support/fake_console.h"

namespace runtimetest {

// Sets the configuration a screen needs: display type, its colour table,
// double box lines, a printer switch.
inline void UseDisplay(int displayType) {
    Config.DisplayType = static_cast<int16_t>(displayType);
    std::memcpy(Config.ColourSet, ColourTable(displayType), sizeof Config.ColourSet);
    ParseCodeList("176-223, ", Config.BoxRange, sizeof Config.BoxRange);
    SelectBoxStyle(2);
}

// The runtime's state as at program start.
inline void ResetRuntimeState() {
    LastKey = {0, 0};
    PendingKey = {0, 0};
    SwapF1Esc = MixedCaseInput = CapitaliseNext = InsertMode = 0;
    InsertIndicatorPos = {0, 0};
    KeptCursor = {1, 1};
    ClockPos = {0, 0};
    PrinterLinePos = {0, 0};
    LibraryBuild = KlendoLibrary;
    HandBackMode = 0;
    std::strcpy(CurrentProgram, "KLENDO.EXE");
    std::memset(Config.StationCode, 0, sizeof Config.StationCode);
    std::memcpy(Config.StationCode, "X00", 3);
    std::memset(Config.InstallationCode, 0, sizeof Config.InstallationCode);
}

// The tests' fake console: polls that find no key before the queued keys
// are read (dryPolls, whenDry) and a hook when the queue is empty
// (whenEmpty).
using TestConsole = testsupport::FakeConsole;

// A fake clock whose pauses let the timer run on.
class TestClock : public host::FakeClock {
  public:
    uint32_t ticksPerPause = 0;
    int pauses = 0;
    void Pause(int milliseconds) override {
        FakeClock::Pause(milliseconds);
        ++pauses;
        ticks += ticksPerPause;
    }
};

// The headless console as the text memory; rows and columns 1-based here,
// as the suite counts them.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host::SetClockSource(&clock);
        UseDisplay(3);
        ResetState();
        ScreenSetup setup = {{4000, 0, 0, 0, 0, 0, 0, 0}, 3};
        ASSERT_EQ(InitScreen(&setup), kScreenDone);
        WindowGeometry whole = {1,
                                1,
                                80,
                                25,
                                1,
                                1,
                                80,
                                25,
                                kShapeUnderline,
                                static_cast<uint8_t>(Config.ColourSet[Backdrop])};
        FrameStyle none = {};
        uint8_t one = 1;
        ASSERT_EQ(OpenWindow(&whole, &none, &one), kScreenDone);
        SetTextAttr(Config.ColourSet[Normal]);
    }
    void TearDown() override { host::SetClockSource(nullptr); }
    // The state a test starts from; a higher layer's fixture adds its own.
    virtual void ResetState() { ResetRuntimeState(); }

    // Characters of row from column, count cells long (bytes, CP437).
    std::string Chars(int column, int row, int count) const {
        std::string s;
        for (int c = column; c < column + count; ++c)
            s += static_cast<char>(console.Char(c - 1, row - 1));
        return s;
    }
    // The whole text memory, characters and attributes.
    std::vector<uint8_t> Cells() const {
        const uint8_t* m = host::TextMemory();
        return std::vector<uint8_t>(m, m + host::kTextMemorySize);
    }
    uint8_t CharAt(int column, int row) const { return console.Char(column - 1, row - 1); }
    uint8_t AttrAt(int column, int row) const { return console.Attr(column - 1, row - 1); }
    // 1-based cursor column and row.
    int CursorColumn() const { return console.CursorColumn() + 1; }
    int CursorRow() const { return console.CursorRow() + 1; }
    uint8_t Colour(int role) const { return static_cast<uint8_t>(Config.ColourSet[role]); }
    int Pushed(const char* script) { return console.PushKeys(script); }

    TestConsole console;
    TestClock clock;
};

}  // namespace runtimetest
