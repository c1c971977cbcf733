// EditField, RunForm and FormNavigate driven by scripted keys.
#include <string>

#include "suite/forms/tests/form_builder.h"
#include "suite/forms/tests/screen_fixture.h"

namespace {

using formtest::FieldList;
using formtest::ScreenTest;

// Drives the field editor with scripted keys and checks the value in the form's buffer, the screen
// cells, the cursor and the globals left behind. EditField works on the entry FieldIndex points to
// and leaves the key that ended it in LastKey. RunForm goes from field to field on such keys, and
// FormNavigate makes a single move from LastKey alone. FieldIndex, LastKey and the mode flags are
// shared globals, so a test sets the ones it depends on before the call.
class FieldEditorTest : public ScreenTest {
  protected:
    int Clicks() const {
        int n = 0;
        // The comparison adds 1 for a tone at the click's pitch and 0 for another pitch.
        for (const auto& t : console.tones) n += t.hertz == kClickHertz;
        return n;
    }
};

// The field covers columns 10 to 14, so a cursor at 15 stands just past it. With insert on, typing
// pushes the tail out of the field: two Rights and "xy" turn ABCDE into ABXYC, and D and E are
// lost. Backspace on the first column removes the character there and leaves the cursor at 10.
TEST_F(FieldEditorTest, EditsAFiveCharacterField) {
    struct Case {
        LibraryVariant build;
        int16_t insert;
        const char* keys;
        const char* text;  // the value afterwards, in memory and on the screen
        KeyEvent last;     // the key that ended the edit
        int cursor;        // the cursor column then
        int clicks;
    } cases[] = {
        {KlendoLibrary, 1, "x{Enter}", "XABCD", {0, 13}, 11, 0},
        {KlendoLibrary, 0, "x{Enter}", "XBCDE", {0, 13}, 11, 0},
        {KlendoLibrary, 1, "{Right}{Right}xy{Enter}", "ABXYC", {0, 13}, 14, 0},
        // A full field refuses further characters with a click.
        {KlendoLibrary, 0, "vwxyzq{Enter}", "VWXYZ", {0, 13}, 15, 1},
        // Right stops on the last character, Left on the first.
        {KlendoLibrary,
         0,
         "{Right}{Right}{Right}{Right}{Right}{Right}q{Enter}",
         "ABCDQ",
         {0, 13},
         15,
         0},
        {KlendoLibrary, 0, "{Left}{Left}q{Enter}", "QBCDE", {0, 13}, 11, 0},
        // The conversion build lets the cursor pass the last character.
        {TarbenLibrary,
         0,
         "{Right}{Right}{Right}{Right}{Right}{Right}q{Enter}",
         "ABCDE",
         {0, 13},
         15,
         1},
        {KlendoLibrary, 0, "{Right}{F2}q{Enter}", "Q    ", {0, 13}, 11, 0},
        {KlendoLibrary, 0, "{Right}{Del}{Enter}", "ACDE ", {0, 13}, 11, 0},
        {KlendoLibrary, 0, "{Right}{Right}{Backspace}{Enter}", "ACDE ", {0, 13}, 11, 0},
        {KlendoLibrary, 0, "{Backspace}{Enter}", "BCDE ", {0, 13}, 10, 0},
        // Keys the editor does not handle end it.
        {KlendoLibrary, 0, "{Right}{Tab}", "ABCDE", {0, 9}, 11, 0},
        {KlendoLibrary, 0, "{Esc}", "ABCDE", {0, 27}, 10, 0},
        {KlendoLibrary, 0, "{Up}", "ABCDE", {1, 72}, 10, 0},
        {KlendoLibrary, 0, "{#156}", "ABCDE", {0, 156}, 10, 0},
    };
    for (const Case& c : cases) {
        LibraryBuild = c.build;
        InsertMode = c.insert;
        // Tones pile up in the console over the whole test, so the click count of a case needs an
        // empty list.
        console.tones.clear();
        // Editing writes into the entry's own buffer, so each case gets a fresh ABCDE.
        FieldList form{"10,05,ABCDE"};
        SetTextAttr(0x1E);
        // Drawn first because the screen is compared with the whole value later, including
        // characters the keys never touch.
        DrawScreenText(form.list()[0]);
        FieldIndex = 0;
        ASSERT_EQ(Pushed(c.keys), 0) << c.keys;
        EditField(form.list());
        EXPECT_EQ(form.Text(0), c.text) << c.keys;
        EXPECT_EQ(Chars(10, 5, 5), c.text) << c.keys;
        EXPECT_EQ(AttrAt(10, 5), 0x1E) << c.keys;
        EXPECT_EQ(LastKey.Extended, c.last.Extended) << c.keys;
        EXPECT_EQ(LastKey.Code, c.last.Code) << c.keys;
        EXPECT_EQ(KeptCursor.column, c.cursor) << c.keys;
        EXPECT_EQ(KeptCursor.row, 5) << c.keys;
        EXPECT_EQ(Clicks(), c.clicks) << c.keys;
        EXPECT_EQ(GetTextAttr(), 0x1E) << c.keys;
    }
}

// The width of a field is the length of its text part, here none, so there is no character to
// delete and no cell to change.
TEST_F(FieldEditorTest, BackspaceAndDeleteInAnEmptyFieldDoNothing) {
    FieldList form{"10,05,"};
    std::vector<uint8_t> before = Cells();
    ASSERT_EQ(Pushed("{Backspace}{Del}{Enter}"), 0);
    EditField(form.list());
    EXPECT_EQ(form.Text(0), "");
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(LastKey.Code, 13);
}

TEST_F(FieldEditorTest, AnEditClearsFieldErrorShown) {
    FieldList form{"10,05,AB"};
    FieldErrorShown = 1;
    ASSERT_EQ(Pushed("{Enter}"), 0);
    EditField(form.list());
    EXPECT_EQ(FieldErrorShown, 0);
}

// The second number is where RunForm stopped. In the first case x gives XAA, Tab starts the same
// field over, y gives YAA, Enter moves to field 1 and Esc leaves there. Up on the first field
// leaves the form too, and Enter on the last one ends with the index on the "0" entry.
TEST_F(FieldEditorTest, RunFormWalksTheFields) {
    struct Case {
        const char* keys;
        int16_t index;  // FieldIndex when RunForm returned
        const char* first;
        const char* second;
    } cases[] = {
        // Tab edits the same field again from its first character.
        {"x{Tab}y{Enter}{Esc}", 1, "YAA", "BBB"}, {"{Up}", 0, "AAA", "BBB"},
        {"{Enter}{Up}{F1}", 0, "AAA", "BBB"},     {"{Down}{Ctrl+F1}", 1, "AAA", "BBB"},
        {"{Enter}q{Enter}", 2, "AAA", "QBB"},  // the end of the list
        {"{PgDn}z{Esc}", 0, "ZAA", "BBB"},     // any other key: the same field
    };
    for (const Case& c : cases) {
        FieldList form{"10,05,AAA", "10,06,BBB"};
        FieldIndex = 0;
        ASSERT_EQ(Pushed(c.keys), 0) << c.keys;
        RunForm(form.list());
        EXPECT_EQ(FieldIndex, c.index) << c.keys;
        EXPECT_EQ(form.Text(0), c.first) << c.keys;
        EXPECT_EQ(form.Text(1), c.second) << c.keys;
        // An empty queue shows that RunForm returned on the last key of the script and not on an
        // earlier one.
        EXPECT_EQ(console.PendingBytes(), 0) << c.keys;
    }
}

TEST_F(FieldEditorTest, StepModeReturnsAfterEachEditAndResumesOnItsKey) {
    FieldList form{"10,05,AAA", "10,06,BBB"};
    FormStepMode = 1;
    FieldIndex = 0;
    // The keys for both calls are queued at once; the first call must stop after its Enter and
    // leave "r{Esc}" waiting.
    ASSERT_EQ(Pushed("q{Enter}r{Esc}"), 0);
    RunForm(form.list());
    // The Enter has ended the edit but has not moved the index yet: FormResume at 1 marks a key
    // still to be acted on.
    EXPECT_EQ(FieldIndex, 0);
    EXPECT_EQ(FormResume, 1);
    EXPECT_EQ(LastKey.Code, 13);
    EXPECT_EQ(form.Text(0), "QAA");
    // The next call first acts on the Enter, then edits the second field.
    RunForm(form.list());
    EXPECT_EQ(FieldIndex, 1);
    EXPECT_EQ(FormResume, 1);
    EXPECT_EQ(LastKey.Code, 27);
    EXPECT_EQ(form.Text(1), "RBB");
}

// Enter and Down go one field on, Up one back but not below 0, and Esc stays put. With FieldError
// set the index is held whatever the key, yet FormResume is cleared all the same.
TEST(FormNavigate, MovesByTheKeyUnlessAnErrorIsShown) {
    struct Case {
        KeyEvent key;
        int16_t error;
        int16_t from;
        int16_t to;
    } cases[] = {
        {{0, 13}, 0, 1, 2}, {{1, 80}, 0, 1, 2}, {{1, 72}, 0, 1, 0}, {{1, 72}, 0, 0, 0},
        {{0, 27}, 0, 1, 1}, {{0, 13}, 1, 1, 1}, {{1, 72}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        LastKey = c.key;
        FieldError = c.error;
        FieldIndex = c.from;
        FormResume = 1;
        FormNavigate();
        EXPECT_EQ(FieldIndex, c.to) << int(c.key.Code) << " error " << c.error;
        EXPECT_EQ(FormResume, 0);
    }
    // The last cases leave an error set, and without a fixture here it would carry over into the
    // next test.
    FieldError = 0;
}

}  // namespace
