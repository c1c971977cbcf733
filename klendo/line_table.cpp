// The line table of the record being judged.
#include "klendo/line_table.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Holds one record as fixed-width lines in a static table and edits it in place. SplitRecord fills
// the table and sets LineCount; FindNextLine then moves CurrentLine to a line with a wanted code,
// and RemoveLines cuts from that line on. AppendBlankLines works at the end of the table instead.
// These three globals are shared by the operations, so one record is in work at a time, and a
// caller sets CurrentLine before a search because SplitRecord leaves it alone.
char LineTable[kLineTableSize][kLineLength + 1];
int LineCount = 0;
int CurrentLine = 0;

namespace {

// 124 spaces and a blank code, then the zero byte.
struct BlankLine {
    char text[kLineLength + 1];
    BlankLine() {
        std::memset(text, ' ', kLineLength);
        text[kLineLength] = '\0';
    }
};
const BlankLine kBlank;

// Reads the table without a range check, so i must already be known to lie below LineCount.
bool IsContinuation(int i) {
    return LineTable[i][kLineTextLength + 1] == 'A';
}

}  // namespace

void SplitRecord(const char* text) {
    SplitRecord(text, std::strlen(text));
}

void SplitRecord(const char* text, std::size_t length) {
    // Every entry from LineCount on is all zero bytes (the operations here
    // keep it so), so the table ends up as if cleared whole when only the
    // entries in use so far are cleared or overwritten.
    const int before =
        LineCount < 0 ? 0 : (LineCount > kLineTableSize ? kLineTableSize : LineCount);
    LineCount = 0;
    for (std::size_t at = 0; at < length && LineCount < kLineTableSize; at += kLineLength) {
        // 300 characters give pieces of 126, 126 and 48: LineCount ends at 3 and the last entry
        // gets 79 zero bytes after its text.
        std::size_t piece = length - at < kLineLength ? length - at : kLineLength;
        char* line = LineTable[LineCount];
        std::memcpy(line, text + at, piece);
        if (piece == kLineLength)
            line[kLineLength] = '\0';
        else
            std::memset(line + piece, 0, sizeof LineTable[0] - piece);
        ++LineCount;
    }
    if (before > LineCount)
        std::memset(LineTable[LineCount], 0,
                    static_cast<std::size_t>(before - LineCount) * sizeof LineTable[0]);
}

const char* LineAt(int i) {
    return i >= 0 && i < LineCount ? LineTable[i] : kBlank.text;
}

LineCode CodeAt(int i) {
    const char* line = LineAt(i);
    return LineCode{line[kLineTextLength], line[kLineTextLength + 1]};
}

std::size_t LineLength(const char* line) {
#if defined(__SSE2__)
    // Seven loads cover bytes 0 to 111, an eighth 110 to 125; nothing past
    // the line's 126 characters is read.
    const __m128i zero = _mm_setzero_si128();
    const auto zeros = [line, zero](int at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    };
    uint64_t low = zeros(0) | zeros(16) << 16 | static_cast<uint64_t>(zeros(32)) << 32 |
                   static_cast<uint64_t>(zeros(48)) << 48;
    if (low != 0) return static_cast<std::size_t>(std::countr_zero(low));
    // Bit k stands for byte 64 + k. The last load starts at 110 and is shifted by 110 - 64 = 46,
    // so bytes 110 and 111 are tested twice with the same result. A first zero at byte 120 is bit
    // 10 of that load, bit 56 here, and gives 64 + 56.
    uint64_t high = zeros(64) | zeros(80) << 16 | static_cast<uint64_t>(zeros(96)) << 32 |
                    static_cast<uint64_t>(zeros(110)) << 46;
    return high != 0 ? 64 + static_cast<std::size_t>(std::countr_zero(high)) : kLineLength;
#else
    return strnlen(line, kLineLength);
#endif
}

int TableTextLength() {
    int total = 0;
    for (int i = 0; i < LineCount; ++i) total += static_cast<int>(LineLength(LineTable[i]));
    return total;
}

int FindNextLine(const char* code) {
    if (CurrentLine < LineCount) ++CurrentLine;
    for (; CurrentLine < LineCount; ++CurrentLine)
        if (CodeAt(CurrentLine).Is(code)) return 0;
    return 1;
}

void RemoveLines(int n) {
    if (CurrentLine < 0 || CurrentLine >= LineCount || n <= 0) return;
    int end = CurrentLine + n < LineCount ? CurrentLine + n : LineCount;
    while (end < LineCount && IsContinuation(end)) ++end;
    const int removed = end - CurrentLine;
    std::memmove(LineTable[CurrentLine], LineTable[end],
                 static_cast<std::size_t>(LineCount - end) * sizeof LineTable[0]);
    LineCount -= removed;
    std::memset(LineTable[LineCount], 0, static_cast<std::size_t>(removed) * sizeof LineTable[0]);
}

int AppendBlankLines(int n, const char* code) {
    // Set before the room check, so a refused call also leaves CurrentLine at the end.
    CurrentLine = LineCount;
    if (n < 0 || LineCount + n > kLineTableSize) return 1;
    for (int k = 0; k < n; ++k) {
        char* line = LineTable[LineCount++];
        std::memset(line, ' ', kLineTextLength);
        line[kLineTextLength] = code[0];
        line[kLineTextLength + 1] = static_cast<char>(code[1] + k);
        line[kLineLength] = '\0';
    }
    return 0;
}

int TwoCharNumber(const char* p) {
    int i = 0;
    while (i < 2 && p[i] == ' ') ++i;
    int sign = 1;
    if (i < 2 && (p[i] == '-' || p[i] == '+')) {
        if (p[i] == '-') sign = -1;
        ++i;
    }
    int value = 0;
    // A sign uses up one of the two characters: "-5" gives -5 and "- " gives 0.
    for (; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + (p[i] - '0');
    return sign * value;
}
