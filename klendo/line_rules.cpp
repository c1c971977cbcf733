// The judgements the purge pass makes over the line table: old quotations,
// old dated lines, and two-line history blocks.
#include <cstring>

#include "klendo/klendo.h"
#include "klendo/line_table.h"
#include "suite/runtime/title.h"

namespace {

// Columns of the motor block's second line and of the dated line.
constexpr int kPolicyColumn = 48;  // a space here: a quotation
constexpr int kQuoteMonthColumn = 2;
constexpr int kQuoteYearColumn = 4;
constexpr int kCorrectedColumn = 44;  // on the "M1" line
constexpr int kCorrectionWidth = 4;
constexpr int kExtraYearColumn = 54;

int TodayMonth() {
    return TwoCharNumber(DateText + 3);
}
int TodayYear() {
    return TwoCharNumber(DateText + 6);
}

}  // namespace

bool IsOldQuotation() {
    if (DeleteOldQuotations == 'N') return false;
    const char* second = LineAt(CurrentLine + 1);
    if (second[kPolicyColumn] != ' ') return false;
    const int16_t month = static_cast<int16_t>(TwoCharNumber(second + kQuoteMonthColumn));
    const int16_t year = static_cast<int16_t>(TwoCharNumber(second + kQuoteYearColumn));
    const int16_t quoted = static_cast<int16_t>(year * 12 + month);
    const int16_t limit = static_cast<int16_t>(TodayYear() * 12 + TodayMonth() - 3);
    if (quoted <= limit) return true;
    if (CurrentLine >= 0 && CurrentLine < LineCount)
        std::memcpy(LineTable[CurrentLine] + kCorrectedColumn, second + kPolicyColumn,
                    kCorrectionWidth);
    return false;
}

bool IsOldExtraLine() {
    const int year = TwoCharNumber(LineAt(CurrentLine) + kExtraYearColumn);
    return TodayYear() - year > 3;
}

void ConvertHistoryBlocks() {
    CurrentLine = 0;
    while (FindNextLine("H1") == 0) {
        const int h = CurrentLine;
        if (CodeAt(h + 2).Is("H3")) return;

        // What the conversion would take away: lines h and h + 1 (as far as
        // they exist) and the continuation lines after them.
        int end = h + 2 < LineCount ? h + 2 : LineCount;
        while (end < LineCount && CodeAt(end).Number == 'A') ++end;
        int removedLength = 0;
        for (int i = h; i < end; ++i)
            removedLength += static_cast<int>(strnlen(LineTable[i], kLineLength));
        if (TableTextLength() - removedLength + 3 * kLineLength > kRecordBufferSize - 1) return;

        char first[kLineTextLength];
        char second[kLineTextLength];
        std::memcpy(first, LineAt(h), kLineTextLength);
        std::memcpy(second, LineAt(h + 1), kLineTextLength);
        // The short tail of a text that is not whole lines has zero bytes
        // where its text ends; in the moved line they become blanks.
        for (char& c : second)
            if (c == '\0') c = ' ';
        // An "H1" line that ends the table has no second line to take away:
        // the line after it is then the appended copy, which stays.
        const int blockLines = h + 1 < LineCount ? 2 : 1;
        if (AppendBlankLines(3, "H1") != 0) return;
        std::memcpy(LineTable[LineCount - 3], first, kLineTextLength);
        std::memcpy(LineTable[LineCount - 2], second, kLineTextLength);
        CurrentLine = h;
        RemoveLines(blockLines);
    }
}
