// The key decoder fed with the byte sequences real terminals send.
#include "suite/render/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds terminal bytes to a KeyDecoder in chunks and compares the key codes that come out. Check
// passes each case to Decode, which sets up a new decoder, empties its output after each chunk and
// joins a zero byte and the scan code behind it into X + scan. A chunk is either a read or a
// passing of the escape delay, so timing is written in the same list as the input. The attributes
// reply test has a loop of its own because it also questions the decoder afterwards.
constexpr int X = 256;            // extended key: 256 + scan code
const std::string kTimeout = "";  // a chunk that stands for the escape delay passing

struct Case {
    const char* what;
    std::vector<std::string> chunks;  // reads from the terminal; "" = timeout
    std::vector<int> keys;            // key codes as the console keyboard gives them
};

// Runs the chunks through a decoder and reads back key codes: an ordinary
// byte as itself, 0 + scan as 256 + scan, checking that both bytes of an
// extended key are ready together.
std::vector<int> Decode(const std::vector<std::string>& chunks, bool* pending,
                        bool linuxConsole = false) {
    // A new decoder for each case keeps unfinished bytes of one case out of the next. The console
    // kind is set before the first byte is fed, since it changes what some sequences mean.
    host::KeyDecoder d;
    d.SetLinuxConsole(linuxConsole);
    std::vector<int> keys;
    for (const std::string& chunk : chunks) {
        if (chunk.empty())
            d.Timeout();
        else
            d.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(chunk.size()));
        // Keys are taken out after each chunk, not just at the end, so a sequence split across
        // reads must survive reads that find nothing: "1;5" alone yields no key, and the "D" after
        // it completes Ctrl+Left.
        for (int b; (b = d.Next()) >= 0;) {
            // Zero is never a key by itself here: Ctrl+Space comes out as 0 then 3 and is recorded
            // as X + 3.
            if (b == 0) {
                int scan = d.Next();
                // The scan code has to be there without another Feed or Timeout in between.
                EXPECT_GE(scan, 0) << "extended key split";
                keys.push_back(X + scan);
            } else {
                keys.push_back(b);
            }
        }
    }
    *pending = d.Pending();
    return keys;
}

void Check(const std::vector<Case>& cases, bool linuxConsole = false) {
    for (const Case& c : cases) {
        // Names the case in the failure message, since the comparisons below are the same lines
        // for all of them.
        SCOPED_TRACE(c.what);
        bool pending = false;
        EXPECT_EQ(Decode(c.chunks, &pending, linuxConsole), c.keys);
        // Nothing may be left waiting, so a case that stops at a bare ESC or inside a sequence has
        // to end with the timeout.
        EXPECT_FALSE(pending);
    }
}

// The modifier parameter is one more than a sum of Shift 1, Alt 2 and Ctrl 4. In "1;7P" the 7
// stands for 6, Alt and Ctrl together, and the expected X + 104 shows that Alt wins over Ctrl.
TEST(KeyDecoder, XtermKeys) {
    Check({
        {"Up", {"\x1b[A"}, {X + 72}},
        {"Down", {"\x1b[B"}, {X + 80}},
        {"Right", {"\x1b[C"}, {X + 77}},
        {"Left", {"\x1b[D"}, {X + 75}},
        {"Home", {"\x1b[H"}, {X + 71}},
        {"End", {"\x1b[F"}, {X + 79}},
        {"Up, application cursor mode", {"\x1bOA"}, {X + 72}},
        {"Home, application mode", {"\x1bOH"}, {X + 71}},
        {"End, application mode", {"\x1bOF"}, {X + 79}},
        {"F1..F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {X + 59, X + 60, X + 61, X + 62}},
        {"F5..F10",
         {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
         {X + 63, X + 64, X + 65, X + 66, X + 67, X + 68}},
        {"Insert Delete PgUp PgDn",
         {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
         {X + 82, X + 83, X + 73, X + 81}},
        {"Shift+F1 Shift+F4 Shift+F5 Shift+F10",
         {"\x1b[1;2P\x1b[1;2S\x1b[15;2~\x1b[21;2~"},
         {X + 84, X + 87, X + 88, X + 93}},
        {"Ctrl+F1 Ctrl+F10", {"\x1b[1;5P\x1b[21;5~"}, {X + 94, X + 103}},
        {"Alt+F1 Alt+F10", {"\x1b[1;3P\x1b[21;3~"}, {X + 104, X + 113}},
        {"Ctrl+Left Ctrl+Right", {"\x1b[1;5D\x1b[1;5C"}, {X + 115, X + 116}},
        {"Ctrl+Home Ctrl+End", {"\x1b[1;5H\x1b[1;5F"}, {X + 119, X + 117}},
        {"Ctrl+PgUp Ctrl+PgDn", {"\x1b[5;5~\x1b[6;5~"}, {X + 132, X + 118}},
        {"Shift+Up is Up", {"\x1b[1;2A"}, {X + 72}},
        {"Ctrl+Alt+F1 counts as Alt", {"\x1b[1;7P"}, {X + 104}},
        {"Shift+Tab", {"\x1b[Z"}, {X + 15}},
        {"old xterm modifier after SS3", {"\x1bO5P"}, {X + 94}},
        {"CSI u: Ctrl+C, Alt+x", {"\x1b[99;5u\x1b[120;3u"}, {3, X + 45}},
        {"modifyOtherKeys Ctrl+C", {"\x1b[27;5;99~"}, {3}},
    });
}

// The same bytes can mean different keys: "\x1b[23~" is F11, X + 133, by default but Shift+F1, X +
// 84, once the Linux console is set, whereas "\x1b[25~" is Shift+F3 in both. The rxvt forms carry
// the modifier in the final byte, "^" for Ctrl and "$" for Shift.
TEST(KeyDecoder, LinuxConsoleRxvtTmuxAndScreenKeys) {
    Check({
        {"Linux console F1..F5",
         {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
         {X + 59, X + 60, X + 61, X + 62, X + 63}},
        {"Linux console / tmux / screen Home End", {"\x1b[1~\x1b[4~"}, {X + 71, X + 79}},
        {"Linux console Shift+F3 Shift+F5 Shift+F10",
         {"\x1b[25~\x1b[28~\x1b[34~"},
         {X + 86, X + 88, X + 93}},
        {"F11 F12", {"\x1b[23~\x1b[24~"}, {X + 133, X + 134}},
        {"rxvt Home End", {"\x1b[7~\x1b[8~"}, {X + 71, X + 79}},
        {"rxvt Ctrl+Left Ctrl+Right", {"\x1bOd\x1bOc"}, {X + 115, X + 116}},
        {"rxvt Ctrl+F1 Ctrl+Home Shift+F5", {"\x1b[11^\x1b[7^\x1b[15$"}, {X + 94, X + 119, X + 88}},
        {"rxvt Shift+Right is Right", {"\x1b[c"}, {X + 77}},
        {"keypad in application mode", {"\x1bOM\x1bOq\x1bOk"}, {13, '1', '+'}},
    });
    // The Linux console sends Shift+F1 and Shift+F2 as the F11 and F12
    // strings, and a DOS program never sees F11 or F12.
    Check({{"Linux console Shift+F1 to Shift+F10",
            {"\x1b[23~\x1b[24~\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"},
            {X + 84, X + 85, X + 86, X + 87, X + 88, X + 89, X + 90, X + 91, X + 92, X + 93}},
           {"Linux console F1 and F10 unshifted", {"\x1b[[A\x1b[21~"}, {X + 59, X + 68}}},
          true);
}

// Typed characters are decoded from UTF-8 and then turned into their PC byte, so C2 A3 gives 156.
// The over-long C1 81 would spell "A" if its bits were simply joined, and must yield nothing. The
// zero byte is built with an explicit length, because as a plain literal it would make an empty
// chunk and count as a timeout. Literals are split where a following letter would be read as part
// of the hex escape.
TEST(KeyDecoder, OrdinaryKeysAndTypedCharacters) {
    Check({
        {"letters and digits", {"aZ5 "}, {'a', 'Z', '5', ' '}},
        {"Enter Tab", {"\r\t"}, {13, 9}},
        {"Backspace from DEL and from ^H", {"\x7f\x08"}, {8, 8}},
        {"Ctrl+letters, Ctrl+C is an ordinary key", {"\x01\x03\x1a"}, {1, 3, 26}},
        {"Ctrl+Space", {std::string(1, '\0')}, {X + 3}},
        {"pound sign", {"\xc2\xa3"}, {156}},
        {"accented letters", {"\xc3\xa9\xc3\x87"}, {130, 128}},
        {"box drawing", {"\xe2\x95\x90"}, {205}},
        {"no-break space", {"\xc2\xa0"}, {255}},
        {"character without a PC byte is dropped",
         {"\xe2\x82\xac"
          "a"},
         {'a'}},
        {"over-long form is dropped",
         {"\xc1\x81"
          "b"},
         {'b'}},
        {"broken UTF-8 then ASCII",
         {"\xc3"
          "a"},
         {'a'}},
        {"UTF-8 split across reads", {"\xc2", "\xa3"}, {156}},
    });
}

// An ESC may be a key, an Alt prefix or the start of a sequence, and only the next byte or the
// delay settles it. After the delay "\x1b[" becomes Alt+[, but "\x1b[1;" has gone too far to be a
// key and is dropped.
TEST(KeyDecoder, EscAltAndSplitSequences) {
    Check({
        {"lone Esc after the delay", {"\x1b", kTimeout}, {27}},
        {"Esc twice", {"\x1b\x1b", kTimeout}, {27, 27}},
        {"Esc, pause, then a letter", {"\x1b", kTimeout, "x"}, {27, 'x'}},
        {"Esc quickly followed by letters is Alt",
         {"\x1bx\x1b"
          "A"},
         {X + 45, X + 30}},
        {"Alt+digits and punctuation",
         {"\x1b"
          "1\x1b"
          "0\x1b-\x1b="},
         {X + 120, X + 129, X + 130, X + 131}},
        {"Alt+Backspace, Alt+Enter", {"\x1b\x7f\x1b\r"}, {X + 14, X + 28}},
        {"Esc then Ctrl+C stays two keys", {"\x1b\x03"}, {27, 3}},
        {"Esc then an arrow", {"\x1b\x1b[A"}, {27, X + 72}},
        {"Alt+[ and Alt+O are ESC [ and ESC O left alone",
         {"\x1b[", kTimeout, "\x1bO", kTimeout},
         {X + 26, X + 24}},
        {"CSI split across reads", {"\x1b", "[", "1;5", "D"}, {X + 115}},
        {"Linux F-key split", {"\x1b[", "[", "B"}, {X + 60}},
        {"cut-off sequence is dropped at the delay", {"\x1b[1;", kTimeout, "z"}, {'z'}},
        {"keys keep their order", {"a\x1b[Ab\x1bOPc"}, {'a', X + 72, 'b', X + 59, 'c'}},
    });
}

// Most cases end in an ordinary letter that must be the sole key: a decoder giving up too early
// would let the remaining digits or final byte through as typed text. ESC and control bytes are
// the exception, as they break off the sequence and still count themselves.
TEST(KeyDecoder, UnknownAndDamagedSequencesAreDroppedWhole) {
    Check({
        {"device attributes report",
         {"\x1b[?1;2c"
          "a"},
         {'a'}},
        {"SGR mouse report",
         {"\x1b[<0;10;5M"
          "b"},
         {'b'}},
        {"unknown tilde key",
         {"\x1b[99~"
          "c"},
         {'c'}},
        {"huge parameter",
         {"\x1b[99999999999999~"
          "d"},
         {'d'}},
        {"too many parameters",
         {"\x1b[1;2;3;4;5;6A"
          "e"},
         {'e'}},
        {"over-long sequence",
         {"\x1b[" + std::string(60, '1') +
          "A"
          "f"},
         {'f'}},
        {"Esc inside a sequence starts over", {"\x1b[1;\x1b[B"}, {X + 80}},
        {"control inside a sequence is a key", {"\x1b[1\r"}, {13}},
        {"unknown SS3 key",
         {"\x1bOz"
          "g"},
         {'g'}},
        {"stray continuation bytes",
         {"\x80\xbf"
          "h"},
         {'h'}},
    });
}

// Answers to the device attributes request come in on the keyboard's line:
// they are no keys, and keys around them stay whole.
TEST(KeyDecoder, DeviceAttributesRepliesAreNoKeys) {
    // The expected reply is 1 when a complete answer lists attribute 4, 0 when it does not, and -1
    // when none was completed. The first number is the class and is not searched, so "?4;6c" gives
    // 0.
    struct Reply {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<int> keys;
        int reply;  // TakeAttributesReply afterwards
    };
    const std::vector<Reply> replies = {
        {"sixel listed", {"a\x1b[?63;1;2;3;4;6;8;9;15;16;29cb"}, {'a', 'b'}, 1},
        {"longer than any key sequence, no sixel",
         {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;" + std::string(40, '1') + "c", "x"},
         {'x'},
         0},
        {"split across reads", {"\x1b[?62;", "4c", "\x1b[A"}, {X + 72}, 1},
        {"the class itself is no attribute", {"\x1b[?4;6c"}, {}, 0},
        {"a secondary attributes reply is not one", {"\x1b[>41;379;0c"}, {}, -1},
        {"cut short by Esc", {"\x1b[?64;4\x1b[B"}, {X + 80}, -1},
    };
    for (const Reply& r : replies) {
        SCOPED_TRACE(r.what);
        host::KeyDecoder d;
        std::vector<int> keys;
        for (const std::string& chunk : r.chunks) {
            d.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(chunk.size()));
            // Joins extended keys as Decode does, but without checking that the scan code is
            // there.
            for (int b; (b = d.Next()) >= 0;) keys.push_back(b == 0 ? X + d.Next() : b);
        }
        EXPECT_EQ(keys, r.keys);
        EXPECT_EQ(d.TakeAttributesReply(), r.reply);
        // Taking the answer clears it, so a second call gives -1 whether the first gave 0 or 1.
        EXPECT_EQ(d.TakeAttributesReply(), -1) << "taken once";
        EXPECT_FALSE(d.Pending());
    }
}

}  // namespace
