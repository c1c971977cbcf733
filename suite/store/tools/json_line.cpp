// JSON lines of byte strings for the record tool: parsing one object a line
// with the first error's column, and writing texts with every byte kept.
#include "suite/store/tools/json_line.h"

#include <cstdio>

namespace {

// Turns lines into name and value pairs of raw bytes and back, with code points U+0000 to U+00FF
// standing for the byte of the same value. ParseJsonObjectLine drives a LineParser, whose cursor
// moves forward as pieces are taken and whose failures pass up as false. Values can only be
// strings. AppendJsonString writes pure ASCII, which the parser's escape branch turns back into
// the same bytes.
const char kHexDigits[] = "0123456789abcdef";

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A cursor over one line that records the first error.
class LineParser {
  public:
    explicit LineParser(std::string_view line) : line_(line) {}

    // Returns false so that callers can fail in one statement. The column is the cursor's byte
    // position counted from 1, so a two-byte character before it counts as two columns.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = "column " + std::to_string(pos_ + 1) + ": " + what;
        return false;
    }
    const std::string& Error() const { return error_; }

    void SkipSpace() {
        while (pos_ < line_.size() && IsJsonSpace(line_[pos_])) ++pos_;
    }
    bool AtEnd() const { return pos_ >= line_.size(); }
    // Does no bounds check: call it only after AtEnd has returned false.
    char Peek() const { return line_[pos_]; }
    bool Take(char c) {
        if (AtEnd() || line_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    // Reads a string literal at the cursor into bytes.
    bool ReadString(std::string* bytes) {
        // After a failure, bytes may hold the part read so far.
        bytes->clear();
        if (!Take('"')) return Fail("expected a string in double quotes");
        for (;;) {
            if (AtEnd()) return Fail("the string is not closed");
            unsigned char c = static_cast<unsigned char>(line_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return Fail("a control character must be written as an escape");
            if (c == '\\') {
                if (!ReadEscape(bytes)) return false;
            } else if (c < 0x80) {
                bytes->push_back(static_cast<char>(c));
                ++pos_;
            } else if (!ReadUtf8(bytes)) {
                return false;
            }
        }
    }

  private:
    // Entered with the cursor on the backslash. It steps past that at once, so errors inside the
    // escape give the column of the character after it.
    bool ReadEscape(std::string* bytes) {
        ++pos_;  // the backslash
        if (AtEnd()) return Fail("the string is not closed");
        char e = line_[pos_];
        // The two strings run in parallel: 'n' is found at index 5, where meaning holds the line
        // feed.
        const char* simple = "\"\\/bfnrt";
        const char* meaning = "\"\\/\b\f\n\r\t";
        for (int i = 0; simple[i] != 0; ++i) {
            if (e == simple[i]) {
                bytes->push_back(meaning[i]);
                ++pos_;
                return true;
            }
        }
        if (e != 'u') return Fail(std::string("unknown escape \\") + e);
        unsigned value = 0;
        for (int i = 1; i <= 4; ++i) {
            int digit = pos_ + i < line_.size() ? HexValue(line_[pos_ + i]) : -1;
            if (digit < 0) return Fail("\\u must be followed by four hex digits");
            value = value * 16 + static_cast<unsigned>(digit);
        }
        if (value > 0xFF) return FailOutside(value);
        bytes->push_back(static_cast<char>(value));
        // The 'u' and its four digits; until here the cursor has stayed on the 'u'.
        pos_ += 5;
        return true;
    }

    // A character written as UTF-8: only U+0080 .. U+00FF stand for bytes.
    bool ReadUtf8(std::string* bytes) {
        unsigned char lead = static_cast<unsigned char>(line_[pos_]);
        // The number of continuation bytes. Leads C0 and C1 could only start overlong forms, so
        // they are refused with stray continuation bytes and leads above F4.
        int extra = lead >= 0xF0 && lead <= 0xF4   ? 3
                    : lead >= 0xE0 && lead <= 0xEF ? 2
                    : lead >= 0xC2 && lead <= 0xDF ? 1
                                                   : -1;
        if (extra < 0) return Fail("the line is not valid UTF-8");
        // Keeps the lead's payload bits: five, four or three for one, two or three extra bytes. C3
        // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        unsigned value = lead & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            // Past the end of the line a zero stands in, which fails the continuation test below.
            unsigned char c =
                pos_ + i < line_.size() ? static_cast<unsigned char>(line_[pos_ + i]) : 0;
            if ((c & 0xC0) != 0x80) return Fail("the line is not valid UTF-8");
            value = value << 6 | (c & 0x3F);
        }
        // Must come before the range test: the overlong E0 83 A9 also works out to 0xE9 and would
        // otherwise pass as a byte.
        if ((extra == 2 && value < 0x800) || (extra == 3 && (value < 0x10000 || value > 0x10FFFF)))
            return Fail("the line is not valid UTF-8");
        if (value > 0xFF) return FailOutside(value);
        bytes->push_back(static_cast<char>(value));
        pos_ += 1 + extra;
        return true;
    }

    bool FailOutside(unsigned value) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "character U+%04X is not a byte (only U+0000 to U+00FF stand for bytes)",
                      value);
        return Fail(text);
    }

    // A view only: the caller's line must outlive the parser.
    std::string_view line_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

void AppendJsonString(std::string* out, std::string_view bytes) {
    out->push_back('"');
    for (char ch : bytes) {
        // Unsigned, so that c >> 4 stays within 0 to 15 as an index for bytes from 0x80 up.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                *out += "\\\"";
                break;
            case '\\':
                *out += "\\\\";
                break;
            case '\b':
                *out += "\\b";
                break;
            case '\f':
                *out += "\\f";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\t':
                *out += "\\t";
                break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out->push_back(ch);
                } else {
                    *out += "\\u00";
                    out->push_back(kHexDigits[c >> 4]);
                    out->push_back(kHexDigits[c & 15]);
                }
        }
    }
    out->push_back('"');
}

// An empty line counts as blank.
bool IsBlankJsonLine(std::string_view line) {
    for (char c : line) {
        if (!IsJsonSpace(c)) return false;
    }
    return true;
}

// On failure members is left empty and error is set; on success error is not touched.
bool ParseJsonObjectLine(std::string_view line, std::vector<JsonMember>* members,
                         std::string* error) {
    members->clear();
    LineParser p(line);
    bool ok = [&] {
        p.SkipSpace();
        if (!p.Take('{')) return p.Fail("expected '{' to start an object");
        p.SkipSpace();
        // The empty object is accepted only here. After a comma the loop insists on another name,
        // so {"a":"1",} fails at column 10.
        if (p.Take('}')) return true;
        for (;;) {
            p.SkipSpace();
            JsonMember member;
            if (!p.ReadString(&member.name)) return false;
            for (const JsonMember& seen : *members) {
                if (seen.name == member.name)
                    return p.Fail("\"" + member.name + "\" is given twice");
            }
            p.SkipSpace();
            if (!p.Take(':')) return p.Fail("expected ':' after a name");
            p.SkipSpace();
            // Tested ahead of ReadString so that a number, null or nested object gets a message
            // naming its member.
            if (p.AtEnd() || p.Peek() != '"')
                return p.Fail("the value of \"" + member.name + "\" must be a string");
            if (!p.ReadString(&member.value)) return false;
            members->push_back(std::move(member));
            p.SkipSpace();
            if (p.Take('}')) return true;
            if (!p.Take(',')) return p.Fail("expected ',' or '}'");
        }
    }();
    // White space may follow the closing brace, a line ending included; other text makes the whole
    // line fail.
    if (ok) {
        p.SkipSpace();
        if (!p.AtEnd()) ok = p.Fail("unexpected text after the object");
    }
    if (!ok) {
        members->clear();
        *error = p.Error();
    }
    return ok;
}
