// The line table and the judgements over it: searching, removing with
// continuation lines, old quotations, old dated lines and history blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/line_table.h"
#include "klendo/tests/client_fixture.h"
#include "suite/runtime/title.h"

namespace {

using fixture::At;
using fixture::L;

void Load(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l;
    SplitRecord(text.c_str());
}

std::vector<std::string> Table() {
    std::vector<std::string> lines;
    for (int i = 0; i < LineCount; ++i)
        lines.emplace_back(LineTable[i], strnlen(LineTable[i], 126));
    return lines;
}

std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (int i = 0; i < LineCount; ++i) codes.push_back(std::string(LineTable[i] + 124, 2));
    return codes;
}

class LineRules : public ::testing::Test {
  protected:
    void SetUp() override {
        std::strcpy(DateText, "20/12/26");
        DeleteOldQuotations = 'Y';
    }
};

TEST_F(LineRules, SplitsWholeLinesAndAShortTail) {
    std::string text = L("first", "A1") + L("second", "A2") + "tail";
    SplitRecord(text.c_str());
    ASSERT_EQ(LineCount, 3);
    EXPECT_EQ(Table()[2], "tail");
    EXPECT_EQ(TableTextLength(), static_cast<int>(text.size()));
    // Past the table: a blank line with a blank code.
    EXPECT_EQ(std::string(LineAt(3)), std::string(126, ' '));
    EXPECT_TRUE(CodeAt(-1).Is("  "));
    SplitRecord("");
    EXPECT_EQ(LineCount, 0);
}

// A line's length is where its first zero byte is, wherever it falls in
// the stretches it is looked at in, or the whole line; the table's last
// entry is read no further than its own bytes.
TEST_F(LineRules, LineLengthStopsAtTheFirstZeroByte) {
    for (int zero = 0; zero <= kLineLength; ++zero) {
        char* line = LineTable[kLineTableSize - 1];
        std::memset(line, 'x', kLineLength);
        line[kLineLength] = '\0';
        if (zero < kLineLength) line[zero] = '\0';
        if (zero + 5 < kLineLength) line[zero + 5] = '\0';
        EXPECT_EQ(LineLength(line), strnlen(line, kLineLength)) << zero;
    }
    std::memset(LineTable[kLineTableSize - 1], 0, sizeof LineTable[0]);
}

TEST_F(LineRules, FindNextLineNeverMatchesLineZeroAndStopsAtTheEnd) {
    Load({L("", "H1"), L("", "C1"), L("", "H1")});
    CurrentLine = 0;
    ASSERT_EQ(FindNextLine("H1"), 0);
    EXPECT_EQ(CurrentLine, 2);
    EXPECT_EQ(FindNextLine("H1"), 1);
    EXPECT_EQ(CurrentLine, 3);
    EXPECT_EQ(FindNextLine("H1"), 1);  // stays at the end
    EXPECT_EQ(CurrentLine, 3);
}

TEST_F(LineRules, RemoveLinesTakesTheContinuationLinesAfterThem) {
    Load({L("a", "A1"), L("m1", "M1"), L("m2", "M2"), L("cont", "MA"), L("more", "XA"),
          L("next", "C1"), L("tail", "CA")});
    CurrentLine = 1;
    RemoveLines(2);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"A1", "C1", "CA"}));
    EXPECT_EQ(CurrentLine, 1);
    // Past the end: only what is there goes.
    CurrentLine = 1;
    RemoveLines(5);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"A1"}));
    EXPECT_EQ(LineTable[1][0], '\0');
}

TEST_F(LineRules, AppendBlankLinesNumbersTheCodes) {
    Load({L("a", "A1")});
    ASSERT_EQ(AppendBlankLines(3, "H1"), 0);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"A1", "H1", "H2", "H3"}));
    EXPECT_EQ(Table()[3], L("", "H3"));
    EXPECT_EQ(CurrentLine, 1);
    // No room: nothing appended.
    std::string big;
    for (int i = 0; i < kLineTableSize - 1; ++i) big += L("", "C1");
    SplitRecord(big.c_str());
    EXPECT_EQ(AppendBlankLines(3, "H1"), 1);
    EXPECT_EQ(LineCount, kLineTableSize - 1);
}

TEST_F(LineRules, TwoCharNumberReadsAsTheTextConversionDoes) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"07", 7}, {" 5", 5}, {"1 ", 1}, {"ab", 0}, {"  ", 0}, {"-1", -1}, {"9x", 9}};
    for (const auto& c : cases) EXPECT_EQ(TwoCharNumber(c.text), c.value) << c.text;
}

// The motor block's first line and a second line dated ddmmyy, with tag at
// columns 48..51.
std::vector<std::string> Block(const std::string& ddmmyy, const std::string& tag) {
    return fixture::Motor("Ford Fiesta", ddmmyy, tag);
}

TEST_F(LineRules, OldQuotationsByTwoDigitYearsAndMonths) {
    const struct {
        const char* today;
        const char* dated;
        const char* tag;
        char option;
        bool old;
        bool corrected;
    } cases[] = {
        {"20/12/26", "150926", " 245", 'Y', true, false},  // exactly three months
        {"20/12/26", "151026", " 245", 'Y', false, true},  // two months: stays, corrected
        {"20/12/26", "010126", " 245", 'Y', true, false},
        {"20/02/27", "151126", " 245", 'Y', true, false},  // across the year end
        {"20/02/27", "151226", " 245", 'Y', false, true},
        {"20/12/26", "151299", " 245", 'Y', false, true},  // 99 is never old after 00
        {"05/03/ 5", "151299", " 245", 'Y', false, true},
        {"20/12/26", "150101", "P123", 'Y', false, false},  // a policy: never judged
        {"20/12/26", "150101", " 245", 'N', false, false},  // the option is off
    };
    for (const auto& c : cases) {
        std::strcpy(DateText, c.today);
        DeleteOldQuotations = c.option;
        auto lines = Block(c.dated, c.tag);
        Load(lines);
        CurrentLine = 0;
        EXPECT_EQ(IsOldQuotation(), c.old) << c.today << " " << c.dated;
        const std::string expected = c.corrected ? At(lines[0], 44, c.tag) : lines[0];
        EXPECT_EQ(Table()[0], expected) << c.today << " " << c.dated;
    }
}

TEST_F(LineRules, MotorLineAtTheEndReadsItsMissingSecondLineAsBlank) {
    // A blank second line is a quotation dated 00/00: old, and nothing is
    // read or written past the table.
    Load({L("a", "A1"), At(L("lone", "M1"), 44, "----")});
    CurrentLine = 1;
    EXPECT_TRUE(IsOldQuotation());
    DeleteOldQuotations = 'N';
    EXPECT_FALSE(IsOldQuotation());
}

TEST_F(LineRules, OldDatedLinesMoreThanThreeYearsBack) {
    const struct {
        const char* year;
        bool old;
    } cases[] = {{"22", true}, {"23", false}, {"26", false}, {"99", false}, {"  ", true}};
    for (const auto& c : cases) {
        Load({At(L("Claim notified", "X1"), 48, std::string("15/06/") + c.year)});
        CurrentLine = 0;
        EXPECT_EQ(IsOldExtraLine(), c.old) << c.year;
    }
}

TEST_F(LineRules, HistoryBlocksConvertUpToTheFirstThreeLineBlock) {
    const auto h = [](int year, const char* code) {
        return L("History " + std::to_string(year), code);
    };
    // Two two-line blocks side by side (the second is passed over), one
    // after a C1 line, a three-line block, a two-line block after it.
    Load({L("a", "A1"), L("b", "A2"), L("c", "A3"), h(2001, "H1"), h(2001, "H2"), h(2002, "H1"),
          h(2002, "H2"), L("note", "C1"), h(2003, "H1"), h(2003, "H2"), h(2020, "H1"),
          h(2020, "H2"), h(2020, "H3"), h(2021, "H1"), h(2021, "H2")});
    ConvertHistoryBlocks();
    EXPECT_EQ(Table(), (std::vector<std::string>{
                           L("a", "A1"), L("b", "A2"), L("c", "A3"), h(2002, "H1"), h(2002, "H2"),
                           L("note", "C1"), h(2020, "H1"), h(2020, "H2"), h(2020, "H3"),
                           h(2001, "H1"), h(2001, "H2"), L("", "H3"), h(2003, "H1"), h(2003, "H2"),
                           L("", "H3"), h(2021, "H1"), h(2021, "H2"), L("", "H3")}));
}

TEST_F(LineRules, HistoryLineAtTheEndGetsBlankSecondAndThirdLines) {
    Load({L("a", "A1"), L("note", "C1"), L("History 1999", "H1")});
    ConvertHistoryBlocks();
    EXPECT_EQ(Table(),
              (std::vector<std::string>{L("a", "A1"), L("note", "C1"), L("History 1999", "H1"),
                                        L("", "H2"), L("", "H3")}));
}

TEST_F(LineRules, HistoryConversionNeverTakesARecordPastTheReadersBuffer) {
    // 197 lines with one two-line block: converting would need 198 + 1
    // lines, more than a 25,000-byte buffer holds.
    std::vector<std::string> lines;
    for (int i = 0; i < 195; ++i) lines.push_back(L("line", "C1"));
    lines.push_back(L("History 2001", "H1"));
    lines.push_back(L("History 2001", "H2"));
    lines.push_back(L("last", "C1"));
    Load(lines);
    ConvertHistoryBlocks();
    EXPECT_EQ(Table(), lines);
    // One line fewer and it fits (198 lines).
    lines.erase(lines.begin());
    Load(lines);
    ConvertHistoryBlocks();
    EXPECT_EQ(LineCount, 198);
    EXPECT_TRUE(CodeAt(197).Is("H3"));
}

}  // namespace
