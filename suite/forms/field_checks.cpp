// Checks of field values and rounding.
#include <cmath>

#include "suite/forms/forms.h"

namespace {

// Checks field values character by character and rounds numbers. The checks return 0 for an
// accepted value and 1 for a refused one. MatchPicture walks picture and value side by side,
// asking Accepts about single positions, and on success also takes the error box away through
// ClearFieldError.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// Whether the picture code (not Z) accepts the value character c.
bool Accepts(char code, char c) {
    switch (code) {
        case 'A':
            return IsCapital(c);
        case 'N':
            return IsDigit(c);
        case 'X':
            return IsCapital(c) || IsDigit(c);
        case '?':
            return true;
        case '*':
            return c == 'X' || c == 'x';
        default:
            return c == code;
    }
}

bool AtEndOrSpace(const char* p) {
    return *p == '\0' || *p == ' ';
}

}  // namespace

int MatchPicture(const char* picture, const char* value) {
    const char* p = picture;
    const char* v = value;
    while (*p != '\0' && *v != '\0') {
        if (*v == ' ' || *v == '-') {
            // Separators in the value stand for a picture position.
            ++v;
            // A separator does not use up a Z, so digits after it still belong to the same Z:
            // picture "Z" takes "12-34" whole.
            if (*p != 'Z') ++p;
        } else if (*p == 'Z') {
            if (IsDigit(*v))
                ++v;
            else
                ++p;
        } else if (Accepts(*p, *v)) {
            ++p;
            ++v;
        } else {
            return 1;
        }
    }
    // A final Z is still pending when the value runs out, as only a non-digit moves past it in the
    // loop.
    if (*p == 'Z') ++p;
    if (!AtEndOrSpace(v) || !AtEndOrSpace(p)) return 1;
    ClearFieldError();
    return 0;
}

int CheckDigits(const char* text) {
    for (; *text != '\0'; ++text) {
        if (!IsDigit(*text) && *text != ' ') return 1;
    }
    return 0;
}

int CheckYesNo(const char* text) {
    return (text[0] == 'Y' || text[0] == 'N' || text[0] == ' ') ? 0 : 1;
}

double RoundTo(double value, int places) {
    double scale = std::pow(10.0, places);
    double v = value * scale;
    // With 0 places, -2.5 gives ceil(-3.0) = -3 and 2.5 gives floor(3.0) = 3.
    v = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    return v / scale;
}
