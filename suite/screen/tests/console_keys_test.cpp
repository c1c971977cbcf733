// The console keyboard: key codes from ConsoleKey and events from PollKey.
#include "suite/screen/tests/screen_fixture.h"

namespace {

// Scripted bytes go through the fake console, and the tests compare what ConsoleKey and PollKey
// make of them. In a script -1 is a poll that finds nothing, and console.next counts how far it
// has been used. Each case resets both, so no key is carried over.
class ConsoleKeysTest : public ScreenTest {};

TEST_F(ConsoleKeysTest, ConsoleKeyTurnsBytesIntoKeyCodes) {
    // A 0 byte announces a scan code, which is returned with 256 added: 0, 72 gives 328. Empty
    // polls between the two are waited out, so 0, -1, -1, 77 gives 333.
    struct Case {
        const char* what;
        std::vector<int> bytes;
        std::vector<uint16_t> codes;  // successive ConsoleKey results
    } cases[] = {
        {"nothing waiting", {}, {0, 0}},
        {"Up arrow", {0, 72}, {328, 0}},
        {"Home and End", {0, 71, 0, 79}, {327, 335, 0}},
        {"Esc", {27}, {27, 0}},
        {"Ctrl+C is an ordinary key", {3}, {3, 0}},
        {"pound sign", {156}, {156, 0}},
        {"typed ahead, in order", {'a', 0, 80, 13, 'b'}, {'a', 336, 13, 'b', 0}},
        {"scan code late after its 0", {0, -1, -1, 77}, {333, 0}},
        {"scan code 0", {0, 0, 'x'}, {256, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console.script = c.bytes;
        console.next = 0;
        for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(ConsoleKey(), c.codes[i]) << i;
        // No byte may be left over, nor any taken beyond the script.
        EXPECT_EQ(console.next, c.bytes.size());
    }
}

TEST_F(ConsoleKeysTest, PollKeyAlwaysWritesTheEvent) {
    struct Case {
        std::vector<int> bytes;
        KeyEvent event;
    } cases[] = {
        {{}, {0, 0}}, {{0, 72}, {1, 72}}, {{27}, {0, 27}}, {{3}, {0, 3}}, {{0, 133}, {1, 133}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
        console.script = c.bytes;
        console.next = 0;
        // Neither start value occurs in an expected event, so a field left unwritten shows up.
        KeyEvent event{0xAA, 0x55};
        PollKey(&event);
        EXPECT_EQ(event.Extended, c.event.Extended);
        EXPECT_EQ(event.Code, c.event.Code);
    }
    console.script = {'q'};
    console.next = 0;
    PollKey(nullptr);  // nothing to write into: the key stays
    EXPECT_EQ(ConsoleKey(), 'q');
}

}  // namespace
