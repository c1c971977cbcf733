// Field checks, rounding and the fixed-width text routines.
#include <gtest/gtest.h>

#include <string>

#include "suite/forms/forms.h"

namespace {

// Runs tables of strings and numbers through the field checks, the rounding and the two padding
// routines; no screen is set up. The checks answer 0 for a value they accept and 1 for one they
// refuse. On a match MatchPicture also takes down a shown error box, so these cases count on
// FieldError being 0.
TEST(MatchPicture, PicturesAgainstValues) {
    struct Case {
        const char* picture;
        const char* value;
        int expected;
    } cases[] = {
        {"NN/NN/NN", "01/02/93", 0},
        {"NN/NN/NN", "1/02/93", 1},
        {"NZ", "1", 0},
        {"NZ", "123", 0},
        {"NZ", "", 1},
        {"NZ", "1A", 1},
        {"NZ", "1 2-3", 0},  // separators inside the digits of a Z
        {"AN", "A1   ", 0},  // a padded field
        {"AN", "a1", 1},
        {"NN-NN", "12 34", 0},
        {"NN-NN", "12-34", 0},
        {"NN-NN", "12/34", 1},
        {"XXX", "A9Z", 0},
        {"XXX", "A9-", 0},  // a dash stands for a position
        {"X", "+", 1},
        {"??", "#!", 0},
        {"*", "x", 0},
        {"*", "X", 0},
        {"*", "Y", 1},
        {"NNN", "12", 1},   // shorter than the picture
        {"NN N", "12", 0},  // unless the rest of the picture starts with a space
        {"NN", "123", 1},   // longer than the picture
        {"ZN", "7", 1},     // Z takes every digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPicture(c.picture, c.value), c.expected)
            << c.picture << " / \"" << c.value << "\"";
}

// The two checks part ways on an empty text: CheckDigits accepts it, CheckYesNo refuses it, while
// a field of spaces passes both. Letters after a capital Y do no harm, but a small y is refused.
TEST(CheckDigitsAndYesNo, AcceptWhatTheFieldsMayHold) {
    struct Case {
        const char* text;
        int digits;
        int yesNo;
    } cases[] = {
        {"", 0, 1},  {"0123 ", 0, 1}, {"   ", 0, 0}, {"12a", 1, 1}, {"Y", 1, 0},
        {"N", 1, 0}, {"y", 1, 1},     {"YES", 1, 0}, {"-1", 1, 1},  {"X", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckDigits(c.text), c.digits) << "\"" << c.text << "\"";
        EXPECT_EQ(CheckYesNo(c.text), c.yesNo) << "\"" << c.text << "\"";
    }
}

// 12.125 and 2.5 are exact in binary, so these are true halves and not values a hair to one side.
TEST(RoundTo, HalvesGoAwayFromZero) {
    struct Case {
        double value;
        int places;
        double expected;
    } cases[] = {
        {12.125, 2, 12.13}, {-12.125, 2, -12.13}, {2.5, 0, 3.0},          {-2.5, 0, -3.0},
        {2.4999, 0, 2.0},   {-0.4, 0, 0.0},       {1234.5678, 1, 1234.6},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundTo(c.value, c.places), c.expected) << c.value << " " << c.places;
}

TEST(PadToAndTrimRight, FixedWidthTexts) {
    char text[40] = "123456789012345678901234567890";
    // Cutting: the text already has 30 characters, so no space is added and the terminator written
    // at index 23 drops the last seven.
    PadTo(text, 23);
    EXPECT_STREQ(text, "12345678901234567890123");
    char empty[8] = "";
    PadTo(empty, 3);
    EXPECT_STREQ(empty, "   ");
    char name[12] = "AB";
    PadTo(name, 5);
    EXPECT_STREQ(name, "AB   ");

    // With nothing but spaces the length must stop at 0, before the character in front of the
    // buffer is looked at.
    char spaces[] = "     ";
    TrimRight(spaces);
    EXPECT_STREQ(spaces, "");
    char words[] = " a b  ";
    TrimRight(words);
    EXPECT_STREQ(words, " a b");
}

}  // namespace
