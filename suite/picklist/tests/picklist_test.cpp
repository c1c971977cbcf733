// PickList on the headless console: pages, scrolling, paging, letter jumps,
// the More indicator and the marker colours.
#include "suite/picklist/picklist.h"

#include <string>
#include <vector>

#include "suite/forms/tests/png_check.h"
#include "suite/forms/tests/screen_fixture.h"

namespace {

using formtest::ScreenTest;

// Runs PickList on a headless console with keys pushed beforehand, then checks the entry returned,
// the highlight's row, the characters shown, the More indicator and the colours. SetUp writes a
// standard layout into the shared PickListState, and Pick turns names into a buffer and runs the
// list over it. PickList starts at the first entry on each call, so one test can run many cases,
// but a layout field changed by a test stays changed for its later calls. The keys must end with
// Enter or Esc unless the list returns at once or a console hook supplies the ending.
const std::vector<std::string> kTwenty = {
    "Adams", "Baker", "Brown", "Carter", "Davis", "Evans", "Fisher", "Green", "Harris", "Irwin",
    "Jones", "King",  "Lewis", "Moore",  "Nash",  "Owen",  "Price",  "Quinn", "Reed",   "Smith"};
// Fewer than kRows, so two rows stay blank and nothing scrolls.
const std::vector<std::string> kThree = {"Adams", "Baker", "Brown"};

constexpr int kColumn = 10, kRow = 5, kWidth = 20, kRows = 5;
const std::string kNoMore = " No More ";
// These are 8 characters long, kNoMore 9, so the length passed to Indicator depends on the text
// expected.
const std::string kMoreBelow = " More \x19 ", kMoreAbove = " More \x18 ", kMoreBoth = " More \x12 ";

// Two names give "Adams\tBaker\t\f", with entries at offsets 0 and 6; no names give the form feed
// alone, an empty list.
std::string Buffer(const std::vector<std::string>& names) {
    std::string items;
    for (const std::string& n : names) items += n + "\t";
    return items + "\f";
}

class PickListTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Clears what an earlier test left, DisplayOnly included, before the layout is filled in.
        PickListState = {};
        PickListState.MoreColumn = 60;
        PickListState.MoreRow = 3;
        PickListState.ListColumn = kColumn;
        PickListState.ListRow = kRow;
        // The scrolled rectangle has to cover the cells the rows are drawn in, or a single step
        // would move other cells than the list's.
        PickListState.ScrollLeft = kColumn;
        PickListState.ScrollTop = kRow;
        PickListState.EntryWidth = kWidth;
        PickListState.VisibleRows = kRows;
        PickListState.LeadBlanks = 1;
        PickListState.TextOffset = 0;
    }

    // Runs the pick list over names with the keys; returns the name chosen.
    std::string Pick(const std::vector<std::string>& names, const char* keys) {
        // Kept in a member because PickListState.Items still points into the buffer after PickList
        // returns.
        items = Buffer(names);
        EXPECT_EQ(Pushed(keys), 0) << keys;
        uint16_t offset = PickList(items.c_str());
        // Keys left over would mean that the list ended earlier than the case intends.
        EXPECT_EQ(console.PendingBytes(), 0) << keys;
        if (offset == kPickNothing) return "(nothing)";
        // The entry runs from its offset to its TAB: offset 6 in the two-name buffer finds the TAB
        // at 11 and gives the five characters of Baker.
        size_t end = items.find('\t', offset);
        return items.substr(offset, end - offset);
    }

    // The names shown on the rows, trimmed; "" for a blank row.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int r = 0; r < kRows; ++r) {
            std::string s = Chars(kColumn, kRow + r, kWidth);
            EXPECT_EQ(s[0], ' ') << "lead blank of row " << r;
            size_t last = s.find_last_not_of(' ');
            // The lead blank is dropped: in " Adams" the last character is at index 5, so five
            // characters from index 1 are taken.
            rows.push_back(last == std::string::npos ? "" : s.substr(1, last));
        }
        return rows;
    }
    std::string Indicator(size_t length) const { return Chars(60, 3, static_cast<int>(length)); }

    std::string items;
};

TEST_F(PickListTest, ThreeEntriesInFiveRows) {
    struct Case {
        const char* keys;
        const char* chosen;
        // Paging keeps the row even when all fits on one page: PgDn on Baker goes to the last
        // entry, then back up to row 1.
        int16_t row;
    } cases[] = {
        {"{Enter}", "Adams", 0},
        {"{Down}{PgDn}{Enter}", "Baker", 1},
        {"{Down}{PgUp}{Enter}", "Baker", 1},
        {"{End}{Enter}", "Brown", 2},
        {"{End}{Home}{Enter}", "Adams", 0},
        {"{Down}{Down}{Down}{Enter}", "Brown", 2},  // no step past the end
        {"{Up}{Enter}", "Adams", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pick(kThree, c.keys), c.chosen) << c.keys;
        EXPECT_EQ(PickListState.CursorRow, c.row) << c.keys;
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Adams", "Baker", "Brown", "", ""})) << c.keys;
        EXPECT_EQ(Indicator(kNoMore.size()), kNoMore) << c.keys;
        EXPECT_EQ(LastKey.Code, 13);
    }
}

TEST_F(PickListTest, PagingTwentyEntriesKeepsTheHighlightRow) {
    const std::vector<std::string> firstPage = {"Adams", "Baker", "Brown", "Carter", "Davis"};
    const std::vector<std::string> secondPage = {"Evans", "Fisher", "Green", "Harris", "Irwin"};
    const std::vector<std::string> lastPage = {"Owen", "Price", "Quinn", "Reed", "Smith"};
    // PgDn shows a full next page only if another entry follows it. From Lewis on row 2 the next
    // page would be Owen to Smith with nothing after, so the list takes its GoLast path and climbs
    // back to row 2, Quinn.
    struct Case {
        const char* keys;
        const char* chosen;
        int16_t row;
        std::vector<std::string> page;
        std::string indicator;
    } cases[] = {
        {"{Down}{Down}{PgDn}{Enter}", "Green", 2, secondPage, kMoreBoth},
        {"{Down}{Down}{PgDn}{PgDn}{PgDn}{Enter}", "Quinn", 2, lastPage, kMoreAbove},
        {"{Down}{Down}{PgDn}{PgDn}{PgDn}{PgDn}{Enter}", "Quinn", 2, lastPage, kMoreAbove},
        {"{Down}{Down}{PgDn}{PgUp}{Enter}", "Brown", 2, firstPage, kMoreBelow},
        {"{Down}{Down}{PgUp}{Enter}", "Brown", 2, firstPage, kMoreBelow},
        {"{End}{Enter}", "Smith", 4, lastPage, kMoreAbove},
        {"{End}{Home}{Enter}", "Adams", 0, firstPage, kMoreBelow},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pick(kTwenty, c.keys), c.chosen) << c.keys;
        EXPECT_EQ(PickListState.CursorRow, c.row) << c.keys;
        EXPECT_EQ(Rows(), c.page) << c.keys;
        EXPECT_EQ(Indicator(c.indicator.size()), c.indicator) << c.keys;
    }
}

TEST_F(PickListTest, SingleStepsScrollTheRectangle) {
    // Down on the last row scrolls up one line; entries now lie above and
    // below the window.
    EXPECT_EQ(Pick(kTwenty, "{Down}{Down}{Down}{Down}{Down}{Enter}"), "Evans");
    // Four steps reach the last row; the fifth scrolls and leaves the highlight there.
    EXPECT_EQ(PickListState.CursorRow, 4);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Baker", "Brown", "Carter", "Davis", "Evans"}));
    EXPECT_EQ(Indicator(8), kMoreBoth);
    // Up on the first row scrolls down again.
    EXPECT_EQ(Pick(kTwenty, "{Down}{Down}{Down}{Down}{Down}{Up}{Up}{Up}{Up}{Up}{Enter}"), "Adams");
    // Four steps up reach Baker on row 0, and the fifth scrolls Adams in.
    EXPECT_EQ(PickListState.CursorRow, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Adams", "Baker", "Brown", "Carter", "Davis"}));
    EXPECT_EQ(Indicator(8), kMoreBelow);
}

TEST_F(PickListTest, LettersJumpToTheNextEntryTheyStart) {
    struct Case {
        const char* keys;
        const char* chosen;
        // A match is put on the first row, even when it is the entry the search began from; a
        // failed search keeps row and page.
        int16_t row;
        const char* top;  // the first row shown
    } cases[] = {
        {"b{Enter}", "Baker", 0, "Baker"},  // a small letter finds the capital
        {"bb{Enter}", "Brown", 0, "Brown"},
        {"bbb{Enter}", "Baker", 0, "Baker"},                    // round to the first again
        {"{Down}{Down}x{Enter}", "Brown", 2, "Adams"},          // no entry: nothing changes
        {"{Down}{Down}{Down}c{Enter}", "Carter", 0, "Carter"},  // only itself
        {"{End}a{Enter}", "Adams", 0, "Adams"},
        {"s{Enter}", "Smith", 0, "Smith"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pick(kTwenty, c.keys), c.chosen) << c.keys;
        EXPECT_EQ(PickListState.CursorRow, c.row) << c.keys;
        EXPECT_EQ(Rows()[0], c.top) << c.keys;
    }
    // Entries that start with a small letter are never found.
    EXPECT_EQ(Pick({"alpha", "bravo", "delta", "Delta", "echo"}, "d{Enter}"), "Delta");
    // The key becomes a capital D but the entries' bytes are compared as they are, so delta does
    // not match and the current entry stays.
    EXPECT_EQ(Pick({"alpha", "delta", "echo"}, "d{Enter}"), "alpha");
}

TEST_F(PickListTest, EscReturnsTheCurrentEntryLikeEnter) {
    EXPECT_EQ(Pick(kTwenty, "{Down}{Esc}"), "Baker");
    EXPECT_EQ(LastKey.Code, 27);
    // F5 and Left fall through to the default case, so only Down moves.
    EXPECT_EQ(Pick(kTwenty, "{F5}{Left}{Down}{Enter}"), "Baker");  // other extended keys: nothing
}

TEST_F(PickListTest, EmptyListAndDisplayOnlyReturnNothing) {
    std::vector<uint8_t> blank = Cells();
    EXPECT_EQ(PickList("\f"), kPickNothing);
    // Compared with the cells saved before the call, to show that an empty list draws nothing.
    EXPECT_EQ(Cells(), blank);

    PickListState.DisplayOnly = 1;
    // No keys are needed, as a DisplayOnly list returns before it waits for one.
    EXPECT_EQ(Pick(kTwenty, ""), "(nothing)");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Adams", "Baker", "Brown", "Carter", "Davis"}));
    EXPECT_EQ(AttrAt(kColumn, kRow), Colour(Bright));  // nothing highlighted
    EXPECT_EQ(Indicator(8), kMoreBelow);
}

TEST_F(PickListTest, TextOffsetAndWidthShapeTheRows) {
    // Skips the number and blank, so both the rows and the letter search begin at the name.
    PickListState.TextOffset = 3;
    PickListState.LeadBlanks = 2;
    PickListState.EntryWidth = 6;
    // The offset returned is that of the whole entry, so the skipped characters are back in the
    // result.
    EXPECT_EQ(Pick({"01 Alpha", "02 Bravo long", "03 Charlie"}, "c{Enter}"), "03 Charlie");
    // The width includes the two lead blanks, which leaves four characters of the name.
    EXPECT_EQ(Chars(kColumn, kRow, 6), "  Char");
    EXPECT_EQ(Chars(kColumn, kRow + 1, 6), "      ");  // the rest of the page blank
}

TEST_F(PickListTest, MarkerColoursOfRowsThatAreNotCurrent) {
    const std::vector<std::string> marked = {"Due > 30", "Plain", "Note ~", "Mark \xAA",
                                             "Both >~\xAA"};
    struct Case {
        int display;
        LibraryVariant build;
        // 0x1E and 0x0F are the unmarked rows. The last row holds all three marks and shows which
        // wins: 29 for Klendo and 31 for Tarben in colour, and 0x8F, from 0x0F + 128, on display
        // 1.
        std::vector<uint8_t> attrs;  // of the five rows once the choice is made
    } cases[] = {
        {3, KlendoLibrary, {12, 0x1E, 29, 0x1E, 29}},
        {3, TarbenLibrary, {12, 0x1E, 29, 31, 31}},
        {1, KlendoLibrary, {0x8F, 0x0F, 0x0F, 0x0F, 0x8F}},
        {1, TarbenLibrary, {0x8F, 0x0F, 0x0F, 0x0F, 0x8F}},
    };
    for (const Case& c : cases) {
        formtest::UseDisplay(c.display);
        LibraryBuild = c.build;
        uint8_t whileCurrent = 0;
        console.dryPolls = 1;
        // Keys are polled only after the current row has been highlighted, so the hook reads that
        // row's colour before the choice ends.
        console.whenDry = [&] { whileCurrent = AttrAt(kColumn + 3, kRow); };
        Pick(marked, "{Enter}");
        // The hook refers to a local of this round, so it is removed before that goes out of
        // scope.
        console.whenDry = nullptr;
        EXPECT_EQ(whileCurrent, Colour(Highlight)) << "the current entry is never marked";
        // The first row counts too: ending the choice redraws it plain, and its > then gives the
        // marker colour.
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(AttrAt(kColumn + 3, kRow + r), c.attrs[r])
                << "display " << c.display << " build " << c.build << " row " << r;
    }
}

}  // namespace

namespace {

TEST_F(PickListTest, PictureOfAPickList) {
    ClearWindow(Colour(Backdrop));
    SetTextAttr(Colour(Frame));
    const LineEntry frame[] = {
        {-1, 8, 32, 4}, {-1, 8, 32, 10}, {-2, 8, 4, 10}, {-3, 32, 4, 10}, {0, 0, 0, 0}};
    DrawLines(frame);
    SetTextAttr(Colour(Normal));
    PlaceCursor(10, 2);
    WriteText("Choose a client, (Enter) to take it");
    PickListState.MoreColumn = 20;
    PickListState.MoreRow = 10;
    PickListState.ListColumn = 9;
    PickListState.ScrollLeft = 9;
    // From column 9 this fills columns 9 to 31, just inside the frame's sides at 8 and 32.
    PickListState.EntryWidth = 23;
    std::string png = formtest::PictureDir() + "/picklist.png";
    // Once the moves are read, the picture is taken and Enter typed.
    int saved = -1;
    bool taken = false;
    // Enter is held back from the pushed keys so that the picture shows the list still open with
    // its highlight; the hook then types it, or the list would go on waiting.
    console.whenEmpty = [&] {
        // A further call must neither replace the picture nor push a second Enter.
        if (taken) return;
        taken = true;
        saved = console.SavePng(png.c_str());
        ASSERT_EQ(console.PushKeys("{Enter}"), 0);
    };
    std::vector<std::string> names = kTwenty;
    // Gives the picture a row in the marker colour: after six steps down the window runs from
    // Brown to Fisher, with this entry in the middle.
    names[4] = "Davis > overdue";
    EXPECT_EQ(Pick(names, "{Down}{Down}{Down}{Down}{Down}{Down}"), "Fisher");
    console.whenEmpty = nullptr;
    ASSERT_EQ(saved, 0);
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb = formtest::ReadPng(png, &width, &height);
    // 80 by 25 cells of 8 by 16 pixels.
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 400u);
    EXPECT_TRUE(formtest::CellBackgroundIs(rgb, width, 12, 5, 1));  // the list on blue
}

}  // namespace
