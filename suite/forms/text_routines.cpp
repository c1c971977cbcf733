// Fixed-width text helpers.
#include <cstring>

#include "suite/forms/forms.h"

// Both work in place; PadTo pads or cuts to exactly n characters and needs a buffer of n + 1.
void PadTo(char* text, int n) {
    if (n < 0) n = 0;
    for (int i = static_cast<int>(std::strlen(text)); i < n; ++i) text[i] = ' ';
    text[n] = '\0';
}

void TrimRight(char* text) {
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';
}
