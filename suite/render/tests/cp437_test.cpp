// The PC character set shown as Unicode and typed back.
#include "suite/render/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the byte to Unicode table from both sides: chosen bytes against known characters, then
// all nonzero bytes for uniqueness, then the way back from a typed character to its byte. The last
// test covers the UTF-8 text built from it. The tests share no state and can run in any order.
TEST(Cp437, GlyphsOfTheSuiteScreens) {
    struct {
        int byte;
        char32_t shown;
    } const cases[] = {
        {0, U' '},        {1, U'\u263A'},   {18, U'\u2195'},  {24, U'\u2191'},  {25, U'\u2193'},
        {26, U'\u2192'},  {27, U'\u2190'},  {'A', U'A'},      {127, U'\u2302'}, {128, U'\u00C7'},
        {156, U'\u00A3'}, {176, U'\u2591'}, {179, U'\u2502'}, {186, U'\u2551'}, {187, U'\u2557'},
        {188, U'\u255D'}, {196, U'\u2500'}, {201, U'\u2554'}, {205, U'\u2550'}, {218, U'\u250C'},
        {219, U'\u2588'}, {223, U'\u2580'}, {249, U'\u2219'}, {250, U'\u00B7'}, {255, U'\u00A0'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(host::Cp437ToUnicode(static_cast<uint8_t>(c.byte))),
                  static_cast<uint32_t>(c.shown))
            << c.byte;
}

TEST(Cp437, EveryByteShowsItsOwnCharacter) {
    std::set<char32_t> seen;
    // Byte 0 is left out because it shows a space, just as byte 32 does, and would be reported as
    // a duplicate.
    for (int b = 1; b < 256; ++b) {
        char32_t u = host::Cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_TRUE(seen.insert(u).second)
            << "byte " << b << " shares U+" << std::hex << static_cast<uint32_t>(u);
        EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "control shown for " << b;
    }
}

TEST(Cp437, TypedCharactersComeBackAsTheirByte) {
    for (int b = 32; b < 256; ++b) {
        // Byte 127 shows U+2302, which the list below expects to be refused as typed input.
        if (b == 127) continue;
        EXPECT_EQ(host::UnicodeToCp437(host::Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
    }
    // The glyphs of the control bytes are not typeable characters.
    for (char32_t u : {U'\u263A', U'\u2191', U'\u2302', U'\r', U'\x1b', U'\u20AC', U'\u00C0'})
        EXPECT_EQ(host::UnicodeToCp437(u), -1) << std::hex << static_cast<uint32_t>(u);
}

TEST(Cp437, Utf8Text) {
    const uint8_t bytes[] = {'a', 156, 205, 0, 255};
    // The length is passed separately, so the zero byte does not end the text but becomes a space
    // between the three-byte U+2550 and the two-byte U+00A0.
    EXPECT_EQ(host::Cp437ToUtf8(bytes, 5), "a\xc2\xa3\xe2\x95\x90 \xc2\xa0");
    std::string s;
    host::AppendUtf8(s, U'\U0001F600');
    EXPECT_EQ(s, "\xf0\x9f\x98\x80");
}

}  // namespace
