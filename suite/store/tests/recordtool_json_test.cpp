// The record tool's JSON lines: every byte survives, bad lines are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/store/tools/json_line.h"

namespace {

// All 256 byte values in order, from 0 to 255. The counter is an int because a char could not
// reach 256 to end the loop, and the string keeps the zero byte since it carries its own length.
std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(RecordToolJson, EveryByteRoundTripsAsPlainAscii) {
    std::string line = "{\"key\": ";
    AppendJsonString(&line, AllBytes());
    line += ", \"text\": ";
    AppendJsonString(&line, "");
    line += "}";
    // NUL, 0x7F and everything from 0x80 up must therefore leave as escapes. Where char is signed,
    // a high byte is negative and fails the first comparison; where it is unsigned, it fails the
    // second.
    for (char c : line) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c));
    }
    std::vector<JsonMember> members;
    std::string error;
    ASSERT_TRUE(ParseJsonObjectLine(line, &members, &error)) << error;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "key");
    EXPECT_EQ(members[0].value, AllBytes());
    EXPECT_EQ(members[1].name, "text");
    EXPECT_EQ(members[1].value, "");
}

TEST(RecordToolJson, WritesTheUsualEscapes) {
    std::string out;
    AppendJsonString(&out, std::string("a\"b\\c\td\ne\x01\x7F\x9C", 12));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\td\\ne\\u0001\\u007f\\u009c\"");
}

// What other JSON writers produce for the same bytes must read the same.
TEST(RecordToolJson, ReadsOtherSpellingsOfTheSameBytes) {
    struct Case {
        const char* line;
        std::string value;
    };
    const Case cases[] = {
        {R"({"k":"\u00e9\u00E9\/"})", "\xE9\xE9/"},
        {"{\"k\":\"\xC3\xA9\xC2\x9C\"}", "\xE9\x9C"},  // UTF-8 of U+00E9, U+009C
        {R"({"k":"\u0000x"})", std::string("\0x", 2)},
        {R"({"k":"\b\f\r\n\t"})", "\b\f\r\n\t"},
        {" \t{ \"k\" : \"v\" } \r", "v"},
    };
    for (const Case& c : cases) {
        std::vector<JsonMember> members;
        std::string error;
        ASSERT_TRUE(ParseJsonObjectLine(c.line, &members, &error)) << c.line << ": " << error;
        ASSERT_EQ(members.size(), 1u) << c.line;
        EXPECT_EQ(members[0].value, c.value) << c.line;
    }
}

TEST(RecordToolJson, RefusesBadLinesWithAPlainReason) {
    struct Case {
        const char* line;
        const char* reason;  // part of the message
    };
    const Case cases[] = {
        {"", "expected '{'"},
        {"[\"a\"]", "expected '{'"},
        {R"({"k": "v")", "expected ',' or '}'"},
        {R"({"k": "v)", "not closed"},
        {R"({"k": 5})", "must be a string"},
        {R"({"k": null})", "must be a string"},
        {R"({k: "v"})", "expected a string"},
        {R"({"k" "v"})", "expected ':'"},
        {R"({"k": "v",})", "expected a string"},
        {R"({"k": "v"} x)", "unexpected text"},
        {R"({"k": "v", "k": "w"})", "given twice"},
        {R"({"k": "\x41"})", "unknown escape"},
        {R"({"k": "\u12"})", "four hex digits"},
        {R"({"k": "\u0100"})", "U+0100 is not a byte"},
        {R"({"k": "\ud83d\ude00"})", "U+D83D is not a byte"},
        {"{\"k\": \"\xE2\x82\xAC\"}", "U+20AC is not a byte"},  // the euro sign
        {"{\"k\": \"\xE9\"}", "not valid UTF-8"},               // a bare Latin-1 byte
        {"{\"k\": \"\xC0\xA9\"}", "not valid UTF-8"},           // overlong
        {"{\"k\": \"\xC3\"}", "not valid UTF-8"},               // cut short
        {"{\"k\": \"a\tb\"}", "control character"},
    };
    for (const Case& c : cases) {
        std::vector<JsonMember> members;
        std::string error;
        EXPECT_FALSE(ParseJsonObjectLine(c.line, &members, &error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " gave: " << error;
        EXPECT_EQ(error.rfind("column ", 0), 0u) << error;
        // A failure late in the line must leave no members behind, even when an earlier one parsed
        // well, as in the case that gives "k" twice.
        EXPECT_TRUE(members.empty());
    }
}

// A carriage return counts as blank, so an empty line with a CR LF ending does too. An empty
// object does not: it has to go to the parser.
TEST(RecordToolJson, BlankLinesAreOnlyWhiteSpace) {
    EXPECT_TRUE(IsBlankJsonLine(""));
    EXPECT_TRUE(IsBlankJsonLine(" \t\r"));
    EXPECT_FALSE(IsBlankJsonLine(" {}"));
}

}  // namespace
