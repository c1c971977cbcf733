// Test fixture for the screen module: the tests' fake console with a
// script of polls, a clock that does not sleep, and helpers over the text memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "suite/host/clock.h"
#include "suite/host/terminal.h"
#include "suite/screen/screen.h"
#include "tests/support/fake_console.h"

// The tests' fake console; -1 in its script is a poll that finds nothing,
// and once the script has run dry for long it answers Esc (ranDry() tells).
using ScriptedConsole = testsupport::FakeConsole;

using Screen = std::array<uint8_t, host::kTextMemorySize>;

// A double-line frame in yellow on blue.
constexpr FrameStyle kDoubleFrame{0x1E, 186, 205, 201, 187, 200, 188};

class ScreenTest : public ::testing::Test {
  protected:
    ScriptedConsole console;
    host::FakeClock clock;

    void SetUp() override {
        console.escWhenDry = true;
        host::SetClockSource(&clock);
        Paint();
    }
    void TearDown() override {
        host::SetClockSource(nullptr);
    }

    // Fills the text memory with a pattern no window operation produces.
    static void Paint() {
        uint8_t* m = host::TextMemory();
        for (int i = 0; i < host::kTextMemorySize / 2; ++i) {
            m[i * 2] = static_cast<uint8_t>('a' + i % 26);
            m[i * 2 + 1] = static_cast<uint8_t>(0x40 + i % 7);
        }
    }
    static Screen Snapshot() {
        Screen s;
        std::memcpy(s.data(), host::TextMemory(), s.size());
        return s;
    }
    // Character and attribute of the cell at 1-based column and row.
    static uint8_t Ch(int column, int row) { return Cell(column, row)[0]; }
    static uint8_t At(int column, int row) { return Cell(column, row)[1]; }
    static const uint8_t* Cell(int column, int row) {
        return host::TextMemory() + (row - 1) * 160 + (column - 1) * 2;
    }
    static std::string Text(int column, int row, int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>(Ch(column + i, row));
        return s;
    }
    // True when every cell of the rectangle (1-based) is a blank in attr.
    static bool Blank(int left, int top, int width, int height, uint8_t attr) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                if (Ch(x, y) != ' ' || At(x, y) != attr) return false;
        return true;
    }
    // True when the rectangle (1-based) holds the same cells as in before.
    static bool Same(const Screen& before, int left, int top, int width, int height) {
        for (int y = top; y < top + height; ++y)
            if (std::memcmp(before.data() + (y - 1) * 160 + (left - 1) * 2, Cell(left, y),
                            width * 2) != 0)
                return false;
        return true;
    }
    static std::pair<int, int> HardwareCursor() {
        int column = -1, row = -1;
        host::GetCursorPosition(&column, &row);
        return {column, row};
    }

    static int Init(std::array<uint16_t, 8> sizes, uint16_t display = 3) {
        ScreenSetup setup{};
        for (int i = 0; i < 8; ++i) setup.ImageSize[i] = sizes[i];
        setup.DisplayType = display;
        return InitScreen(&setup);
    }
    static WindowGeometry Framed(int left, int top, int width, int height, uint8_t fill,
                                 uint8_t shape = kShapeUnderline) {
        return {static_cast<uint8_t>(left),
                static_cast<uint8_t>(top),
                static_cast<uint8_t>(width),
                static_cast<uint8_t>(height),
                static_cast<uint8_t>(left + 1),
                static_cast<uint8_t>(top + 1),
                static_cast<uint8_t>(width - 2),
                static_cast<uint8_t>(height - 2),
                shape,
                fill};
    }
    static WindowGeometry Plain(int left, int top, int width, int height, uint8_t fill,
                                uint8_t shape = kShapeUnderline) {
        return {static_cast<uint8_t>(left),
                static_cast<uint8_t>(top),
                static_cast<uint8_t>(width),
                static_cast<uint8_t>(height),
                static_cast<uint8_t>(left),
                static_cast<uint8_t>(top),
                static_cast<uint8_t>(width),
                static_cast<uint8_t>(height),
                shape,
                fill};
    }
    static int Open(uint8_t number, const WindowGeometry& g, const FrameStyle& f = kDoubleFrame) {
        return OpenWindow(&g, &f, &number);
    }
    // Four whole-screen images and window 1 over the whole screen, then the
    // pattern painted over it again, so that later windows lie over it.
    static void StartWholeScreen() {
        ASSERT_EQ(Init({4000, 4000, 4000, 4000, 0, 0, 0, 0}), kScreenDone);
        ASSERT_EQ(Open(1, Plain(1, 1, 80, 25, 0x07)), kScreenDone);
        Paint();
    }
};
