// The real klendo program in a real terminal (tmux, 80 x 25) in a scratch
// office, on 20/12/26: the screens against their texts and places, the
// keys of each question, and the files the run leaves, byte for byte,
// against the fixture worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "klendo/tests/client_fixture.h"
#include "klendo/tests/office_run.h"

namespace {

using e2e::Office;
using e2e::Tmux;

// Drives the program through a terminal session as an operator would and checks what it shows,
// what it starts next and which files it leaves. Each test prepares the office files, starts the
// program, waits for a question's text before sending its key, and looks at the files only after
// the program has ended. Refused and declined runs are checked by comparing snapshots of the
// office, completed ones against the fixture's expected records, log and counters. The screen
// tables here hold "column,row,text" entries, with columns and rows counted from 1.
const std::vector<const char*> kRefusal = {
    "21,12,            - E R R O R -             ",
    "21,13,                                      ",
    "21,14, Re-organisation of your DataBase can ",
    "21,15, ONLY be run from the Main Computer   ",
};

// The inside of the box: 41 characters from column 20 reach column 60, and rows 9 to 17 are
// filled. The frame is therefore looked for at column 19, row 8 and at column 61, row 18.
const std::vector<const char*> kConfirmation = {
    "20,09,                                         ",
    "20,10, DELETE ALL RECORDS MARKED FOR DELETION  ",
    "20,11, is what you have requested the computer ",
    "20,12, to do. No software process may be run   ",
    "20,13, on either this computer or any terminal ",
    "20,14, connected to it until completion.       ",
    "20,15, A DATABASE SECURITY COPY HAS BEEN TAKEN ",
    "20,16, BEFORE CONTINUING !...!  Confirm  Y/N   ",
    "20,17,                                         ",
};

const std::vector<const char*> kProgress = {
    "21,05,        DATA BASE REORGANISATION       ",
    "21,06,                                       ",
    "21,07,      Number of Client Records         ",
    "21,08,                                       ",
    "21,09,      Input                  ",
    "21,10,      Output                 ",
    "21,11,      Deleted                ",
    "21,12,                                       ",
};

const std::vector<const char*> kFirstOption = {
    "11,16, Whilst the re-organisation program is running you may ",
    "11,17, wish to Delete all Quotations that are Over 3 Months  ",
    "11,18, old. Press Y to confirm or any other key to ignore.   ",
};

// Rows 20 to 22 lie below the first option's rows 16 to 18, so both questions can be on screen
// together.
const std::vector<const char*> kSecondOption = {
    "13,20, Where previous quotation only records have been deleted ",
    "13,21, the address record will have remained. You may wish to  ",
    "13,22, delete these from your database, if so press Y now.     ",
};

// Holds one office and one terminal session for a test. Tests that run the program several times
// make a new Tmux for each round instead of using the member.
class KlendoTerminal : public ::testing::Test {
  protected:
    Office office_;
    // Built from office_, so it has to stay declared after it: members are initialised in order of
    // declaration.
    Tmux tmux_{office_.Outside("")};

    void Start() { ASSERT_TRUE(tmux_.Start(office_.Dir())); }

    // Waits for the confirmation and each option question in turn and
    // answers it, then waits for the printout question.
    void Answer(const char* confirm, const char* first, const char* second) {
        // A key is sent only once its own question is showing; sent earlier, it could be taken as
        // the answer to the question before. The printout question is left open, so the caller
        // must still answer it before waiting for the end.
        ASSERT_TRUE(tmux_.WaitFor("Confirm  Y/N"));
        tmux_.Keys(confirm);
        ASSERT_TRUE(tmux_.WaitFor("Whilst the re-organisation"));
        tmux_.Keys(first);
        ASSERT_TRUE(tmux_.WaitFor("Where previous quotation"));
        tmux_.Keys(second);
        ASSERT_TRUE(tmux_.WaitFor("Printout record of DELETED Clients - Y/N"));
    }

    // Checks the result files against the expectation.
    void ExpectReorganised(const fixture::Expected& e) {
        const auto kept = office_.ReadPair("CLIENT");
        EXPECT_EQ(pairio::Describe(kept), pairio::Describe(e.kept));
        // Bounded by both sizes, so that a wrong number of records is reported by the check above
        // and does not lead to reading past the shorter list.
        for (std::size_t i = 0; i < kept.size() && i < e.kept.size(); ++i)
            EXPECT_TRUE(kept[i].lines == e.kept[i].lines) << e.kept[i].key;
        const auto [index, data] = Office::PairBytes(pairio::InAddOrder(e));
        EXPECT_TRUE(office_.Bytes("CLIENT.DB1") == index) << "CLIENT.DB1 differs";
        EXPECT_TRUE(office_.Bytes("CLIENT.DB2") == data) << "CLIENT.DB2 differs";
        EXPECT_EQ(office_.Bytes("DELETED.TXT"), e.log);
        EXPECT_EQ(office_.Bytes("DB.DAT"), e.counters);
        EXPECT_FALSE(office_.Has("CTEMP.DB1"));
        EXPECT_FALSE(office_.Has("CTEMP.DB2"));
    }
};

TEST_F(KlendoTerminal, BothOptionsYesOverLeftoversOfAnInterruptedRun) {
    office_.WritePair("CLIENT", fixture::Input().records(), "CLIENTS OF THE TEST OFFICE");
    // Left by a run that stopped in its pass: a partial new pair and log.
    office_.WritePair("CTEMP", {{"ZZZ\tZ\t001", fixture::Address("leftover")}});
    // This log has no closing count line. None of it may remain, because DELETED.TXT is later
    // compared whole with the expected log.
    office_.Put("DELETED.TXT", "OLD_K_001  -  Client\r\n");
    Start();

    ASSERT_TRUE(tmux_.WaitFor("Confirm  Y/N"));
    EXPECT_EQ(tmux_.At(1, 1, 8), "20/12/26");
    const std::string company = "Test Insurance Brokers Ltd";
    // The name has 26 characters, so it is expected from column (80 - 26) / 2 = 27.
    EXPECT_EQ(tmux_.At((80 - static_cast<int>(company.size())) / 2, 1, company.size()), company);
    EXPECT_EQ(tmux_.At(1, 2, 3), "╔══");
    EXPECT_EQ(tmux_.At(80, 2, 1), "╗");
    EXPECT_EQ(tmux_.At(1, 22, 2), "║═");
    EXPECT_EQ(tmux_.At(1, 24, 2), "╚═");
    EXPECT_EQ(tmux_.At(19, 8, 2), "╔═");
    EXPECT_EQ(tmux_.At(61, 18, 1), "╝");
    e2e::ExpectTexts(tmux_, kConfirmation);

    tmux_.Keys("y");
    ASSERT_TRUE(tmux_.WaitFor("Whilst the re-organisation"));
    e2e::ExpectTexts(tmux_, kProgress);
    e2e::ExpectTexts(tmux_, kFirstOption);
    EXPECT_EQ(tmux_.At(11, 23, 5), "Key =");
    // The confirmation box is gone where nothing else was drawn since.
    EXPECT_EQ(tmux_.At(19, 10, 1), " ");
    EXPECT_EQ(tmux_.At(63, 12, 3), "   ");

    tmux_.Keys("Y");
    ASSERT_TRUE(tmux_.WaitFor("Where previous quotation"));
    e2e::ExpectTexts(tmux_, kSecondOption);
    e2e::ExpectTexts(tmux_, kFirstOption);  // still on screen above it

    tmux_.Keys("Y");
    ASSERT_TRUE(tmux_.WaitFor("Printout record of DELETED Clients - Y/N"));
    EXPECT_EQ(tmux_.At(19, 23, 42), " Printout record of DELETED Clients - Y/N ");
    EXPECT_EQ(tmux_.At(11, 17, 61),
              "You have selected to delete all quotations over 3 months old ");
    EXPECT_EQ(tmux_.At(11, 19, 49), "You have selected to delete Address Only records ");
    // The figures are left-aligned in three columns, hence the trailing blanks. They are not meant
    // to balance by themselves: 19 less 8 is 11, while the output is 15.
    EXPECT_EQ(tmux_.At(47, 9, 3), "19 ");
    EXPECT_EQ(tmux_.At(47, 10, 3), "15 ");
    EXPECT_EQ(tmux_.At(47, 11, 3), "8  ");
    EXPECT_EQ(tmux_.At(21, 5, 39), "        DATA BASE REORGANISATION       ");

    tmux_.Keys("n");
    EXPECT_EQ(tmux_.WaitForEnd(), 0);
    EXPECT_EQ(office_.Started(), "OVARDO.EXE, 0 arguments\n");
    ExpectReorganised(fixture::BothOptionsYes());
    EXPECT_FALSE(office_.Has("LPT1.PRN"));  // the printout was declined

    // The new pair is dated today, both created and updated, and carries
    // the old pair's header text.
    const std::string index = office_.Bytes("CLIENT.DB1");
    // Guards the reads below: the header text starts at 1408 + 54 = 1462 and its 26 characters and
    // end byte run to 1488.
    ASSERT_GE(index.size(), 1536u);
    // Each date takes nine bytes, eight characters and a zero byte, so the fields follow one
    // another at 36, 45 and 54.
    EXPECT_EQ(index.substr(1408 + 36, 9), std::string("20/12/26") + '\0');
    EXPECT_EQ(index.substr(1408 + 45, 9), std::string("20/12/26") + '\0');
    EXPECT_EQ(std::string(index.c_str() + 1408 + 54), "CLIENTS OF THE TEST OFFICE");
}

TEST_F(KlendoTerminal, BothOptionsNoOnTerminalElevenThenPrinted) {
    office_.Configure("11", 4);
    office_.WritePair("CLIENT", fixture::Input().records());
    Start();
    // Escape stands for any key other than Y, which must count as a no to the option.
    Answer("Y", "n", "Escape");
    EXPECT_EQ(tmux_.At(11, 17, 61),
              "You did not select to delete all quotations over 3 months old");
    EXPECT_EQ(tmux_.At(11, 19, 49), "You did not select to delete Address Only records");
    tmux_.Keys("y");
    EXPECT_EQ(tmux_.WaitForEnd(), 0);
    EXPECT_EQ(office_.Started(), "OVARDO.EXE, 0 arguments\n");
    ExpectReorganised(fixture::BothOptionsNo());

    // The printout went to the first printer port's file: the heading, then
    // each log line at column 8 on a line of its own.
    const std::string printed = office_.Bytes("LPT1.PRN");
    EXPECT_NE(printed.find("Record of Deleted Client Records - Printed on 20/12/26\r\n"),
              std::string::npos);
    // Searched for as one string, so the four lines must follow each other directly, with no blank
    // line or page break between them.
    EXPECT_NE(printed.find("\r\n        ADAMS_J_001  -  Client\r\n"
                           "        BAKER_A_001  -  Client\r\n"
                           "        SMITH _B_001  -  Client\r\n"
                           "        No. deleted records = 3\r\n"),
              std::string::npos);
    EXPECT_NE(printed.find(std::string(55, ' ') + "Page   1\r\n"), std::string::npos);
}

TEST_F(KlendoTerminal, OtherTerminalsAreRefusedAndNothingIsTouched) {
    office_.WritePair("CLIENT", fixture::Input().records());
    for (const char* terminal : {"01", "10", "22"}) {
        SCOPED_TRACE(terminal);
        office_.Configure(terminal, 4);
        // Removes the note left by the previous round; otherwise the check of what was started
        // could pass on an old entry.
        std::remove(office_.Outside("started.txt").c_str());
        const auto before = office_.Snapshot();
        Tmux tmux(office_.Outside(""));
        ASSERT_TRUE(tmux.Start(office_.Dir()));
        ASSERT_TRUE(tmux.WaitFor("ONLY be run from the Main Computer"));
        e2e::ExpectTexts(tmux, kRefusal);
        EXPECT_EQ(tmux.At(1, 1, 8), "        ");  // no title line
        tmux.Keys("x");
        EXPECT_EQ(tmux.WaitForEnd(), 0);
        EXPECT_EQ(office_.Started(), "OVARDO.EXE, 0 arguments\n");
        EXPECT_TRUE(office_.Snapshot() == before);
    }
}

TEST_F(KlendoTerminal, AnythingButYAtTheConfirmationStartsLoftenAndTouchesNothing) {
    office_.WritePair("CLIENT", fixture::Input().records());
    office_.Put("DELETED.TXT", "an earlier run's log\r\n");
    // Taken once, before the loop, since no round may change anything; a change made in one round
    // would also fail the later ones.
    const auto before = office_.Snapshot();
    for (const char* key : {"Enter", "Escape", "N", "n", "x"}) {
        SCOPED_TRACE(key);
        std::remove(office_.Outside("started.txt").c_str());
        Tmux tmux(office_.Outside(""));
        ASSERT_TRUE(tmux.Start(office_.Dir()));
        ASSERT_TRUE(tmux.WaitFor("Confirm  Y/N"));
        tmux.Keys(key);
        EXPECT_EQ(tmux.WaitForEnd(), 0);
        EXPECT_EQ(office_.Started(), "LOFTEN.EXE, 0 arguments\n");
        EXPECT_TRUE(office_.Snapshot() == before);
    }
}

TEST_F(KlendoTerminal, CounterFileOfThreeClientsWithAContactLineAndAMotorBlock) {
    std::vector<fixture::Record> clients;
    for (const char* key : {"ONE\tA\t001", "TWO\tB\t001", "THREE\tC\t001"})
        clients.push_back({key, fixture::Lines(fixture::Address(key), fixture::L("Contact", "C1"),
                                               fixture::Motor("Car", "010120", "P123"))});
    office_.WritePair("CLIENT", clients);
    Start();
    Answer("Y", "N", "N");
    tmux_.Keys("N");
    EXPECT_EQ(tmux_.WaitForEnd(), 0);
    // Three fields of 00003: the clients written, then one contact line and one motor block for
    // each of them. With 60 zeros they make 75 digits, and 53 blanks fill the line to 128
    // characters before its line end.
    EXPECT_EQ(office_.Bytes("DB.DAT"),
              "000030000300003" + std::string(60, '0') + std::string(53, ' ') + "\r\n");
    // With nothing deleted the log is still written and consists of its closing line alone.
    EXPECT_EQ(office_.Bytes("DELETED.TXT"), "No. deleted records = 0\r\n");
}

}  // namespace
