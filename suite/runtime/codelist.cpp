// Code lists: decimal byte values as text, turned into byte strings.
#include <cstdint>

#include "suite/runtime/config.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads a decimal number at *p (leading blanks skipped) and leaves *p after
// its digits. Arithmetic wraps, so the low 8 bits are always right however
// long the number is.
uint32_t ReadNumber(const char** p) {
    const char* s = *p;
    while (IsBlank(*s)) ++s;
    uint32_t value = 0;
    while (*s >= '0' && *s <= '9') {
        value = value * 10u + static_cast<uint32_t>(*s - '0');
        ++s;
    }
    *p = s;
    return value;
}

}  // namespace

int ParseCodeList(const char* text, uint8_t* out, int outSize) {
    if (out == nullptr || outSize <= 0) return 0;
    int count = 0;
    const int limit = outSize - 1;  // room for the terminator
    const char* p = text != nullptr ? text : "";
    while (*p != '\0' && !IsBlank(*p) && count < limit) {
        uint32_t value = ReadNumber(&p);
        out[count++] = static_cast<uint8_t>(value);
        while (*p != '\0' && *p != '-' && *p != ',') ++p;
        if (*p == '-') {
            ++p;
            uint32_t upper = ReadNumber(&p);
            // A range continues from the byte just stored, so "250-260"
            // runs on through 0 to 4 like the low 8 bits of each value.
            for (uint32_t v = out[count - 1] + 1u; v <= upper && count < limit; ++v)
                out[count++] = static_cast<uint8_t>(v);
            while (*p != '\0' && *p != ',') ++p;
        }
        if (*p == ',') ++p;
    }
    out[count] = 0;
    return count;
}
