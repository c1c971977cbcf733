// JSON lines of byte strings, for the record tool.
//
// Record keys and texts are bytes of the PC character set, not Unicode. In
// the tool's JSON each byte stands for the character with the same code
// point (U+0000 to U+00FF), so that every byte survives a round trip through
// any JSON tool unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct JsonMember {
    std::string name;
    std::string value;  // one byte per character
};

// Appends bytes to out as a JSON string literal (with the quotes). Printable
// ASCII is written as it is, '"' and '\' escaped, everything else as \uXXXX
// or one of the short escapes, so the output is plain ASCII.
void AppendJsonString(std::string* out, std::string_view bytes);

// Parses one line holding exactly one JSON object whose members are all
// strings. Each string is turned back into bytes: every character must be
// U+0000 to U+00FF. Names must not repeat. On success fills members in line
// order and returns true; otherwise returns false with a plain message in
// error that says what is wrong and at which column (1-based).
bool ParseJsonObjectLine(std::string_view line, std::vector<JsonMember>* members,
                         std::string* error);

// True when line holds only JSON white space (such lines carry no object).
bool IsBlankJsonLine(std::string_view line);
