// The purge pass and the steps around it, in process: the fixture database
// reorganised with both options Y and both N and compared with the records,
// log and counters worked out by hand; and pairs the pass must refuse to
// put in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "klendo/klendo.h"
#include "klendo/tests/client_fixture.h"
#include "klendo/tests/run_fixture.h"

namespace {

constexpr char kHeader[] = "CLIENTS OF THE TEST OFFICE";

class PurgeTest : public ReorganisationTest {
  protected:
    // Fatal assertions here end just this helper, not the calling test, so whatever the caller
    // checks afterwards still runs on the failed state.
    void Reorganise(char quotations, char addressOnly, const fixture::Expected& e, int input,
                    int output, int deleted) {
        WritePair("CLIENT", fixture::Input().records(), kHeader);
        DeleteOldQuotations = quotations;
        DeleteAddressOnly = addressOnly;
        ASSERT_EQ(ReorganiseDatabase(), kRunOk);
        // Must come before the comparisons, since DB.DAT is one of the files compared below.
        ASSERT_EQ(WriteCounterFile(), 0);

        const auto kept = ReadPair("CLIENT");
        // Compares keys and line counts as text first, so a failure prints a readable list of
        // records.
        EXPECT_EQ(Describe(kept), Describe(e.kept));
        // Fatal because the loop below indexes e.kept with positions taken from kept; a shorter
        // expectation would be read past its end.
        ASSERT_EQ(kept.size(), e.kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].key, e.kept[i].key);
            EXPECT_TRUE(kept[i].lines == e.kept[i].lines) << "record " << e.kept[i].key;
        }
        // Equal records could still be laid out differently in the store, so both files are also
        // compared byte for byte with a pair built from the expectation.
        const auto [index, data] = ExpectedPairBytes(e, kHeader);
        EXPECT_TRUE(Bytes("CLIENT.DB1") == index) << "CLIENT.DB1 differs from the expected pair";
        EXPECT_TRUE(Bytes("CLIENT.DB2") == data) << "CLIENT.DB2 differs from the expected pair";
        EXPECT_EQ(Bytes("DELETED.TXT"), e.log);
        EXPECT_EQ(Bytes("DB.DAT"), e.counters);
        EXPECT_FALSE(testsupport::Exists(Path("CTEMP.DB1")));
        EXPECT_FALSE(testsupport::Exists(Path("CTEMP.DB2")));
        EXPECT_EQ(InputCount, input);
        EXPECT_EQ(OutputCount, output);
        // Needs its own expected number, as it is not always input less output: with both options
        // Y the three are 19, 15 and 8, with both N 19, 16 and 3.
        EXPECT_EQ(DeletedCount, deleted);
    }
};

TEST_F(PurgeTest, BothOptionsYes) {
    Reorganise('Y', 'Y', fixture::BothOptionsYes(), 19, 15, 8);
    // The counters as the progress box shows them, at column 47.
    EXPECT_EQ(console_.Text(8).substr(46, 3), "19 ");
    // Column 47 counted from one is index 46. The trailing space in the expected text shows that
    // the number starts at that column and ends after two digits.
    EXPECT_EQ(console_.Text(9).substr(46, 3), "15 ");
    EXPECT_EQ(console_.Text(10).substr(46, 3), "8  ");
    EXPECT_EQ(console_.Attr(46, 8), 0x3E);
}

TEST_F(PurgeTest, BothOptionsNoStillRemovesMarkedClientsAndOldDatedLines) {
    Reorganise('N', 'N', fixture::BothOptionsNo(), 19, 16, 3);
}

TEST_F(PurgeTest, ThreeClientsEachWithAContactLineAndAMotorBlock) {
    using fixture::L;
    std::vector<fixture::Record> clients;
    for (const char* key : {"ONE\tA\t001", "TWO\tB\t001", "THREE\tC\t001"})
        clients.push_back({key, fixture::Lines(fixture::Address(key), L("Contact", "C1"),
                                               fixture::Motor("Car", "010120", "P123"))});
    WritePair("CLIENT", clients);
    ASSERT_EQ(ReorganiseDatabase(), kRunOk);
    ASSERT_EQ(WriteCounterFile(), 0);
    // Five digits to a counter: 00003 clients written, 00003 for the motor blocks and 00003 for
    // the contact lines, then sixty zeros for kinds these clients do not have.
    EXPECT_EQ(Bytes("DB.DAT"), fixture::CounterLine("000030000300003" + std::string(60, '0')));
    EXPECT_EQ(Bytes("DELETED.TXT"), "No. deleted records = 0\r\n");
}

TEST_F(PurgeTest, CountsGoPastWhatSixteenBitsHold) {
    std::vector<fixture::Record> clients;
    // 33000 is past 32767, the largest signed 16-bit value, yet still fits the five digits a
    // counter has in DB.DAT.
    for (int i = 0; i < 33000; ++i) {
        // Spread over the directory's prefixes, as an office's keys are.
        char key[32];
        // The number keeps keys unique while the two letters vary: i = 27 gives B (27 % 26 = 1)
        // and B (27 / 26 = 1), so the key starts BB00027.
        std::snprintf(key, sizeof key, "%c%c%05d\tA\t001", 'A' + i % 26, 'A' + i / 26 % 26, i);
        clients.push_back({key, {fixture::L("Contact", "C1")}});
    }
    WritePair("CLIENT", clients);
    ASSERT_EQ(ReorganiseDatabase(), kRunOk);
    ASSERT_EQ(WriteCounterFile(), 0);
    EXPECT_EQ(InputCount, 33000);
    EXPECT_EQ(OutputCount, 33000);
    EXPECT_EQ(console_.Text(9).substr(46, 6), "33000 ");
    // Reads as 33000, 00000, 33000: each client has a contact line and none has a motor block.
    EXPECT_EQ(Bytes("DB.DAT").substr(0, 15), "330000000033000");  // output, M1, C1
}

TEST_F(PurgeTest, TheDataDirectoryHoldsBothPairsAndTheCounterFile) {
    std::filesystem::create_directory(Path("DATA"));
    std::strcpy(Config.DataPath, "DATA\\");
    WritePair("DATA\\CLIENT", fixture::Input().records(), kHeader);
    ASSERT_EQ(ReorganiseDatabase(), kRunOk);
    ASSERT_EQ(WriteCounterFile(), 0);
    // The options are not set in this test, so expecting the result for both N relies on the
    // values they have when a test starts.
    EXPECT_EQ(ReadPair("DATA\\CLIENT").size(), fixture::BothOptionsNo().kept.size());
    EXPECT_EQ(Bytes("DATA/DB.DAT"), fixture::BothOptionsNo().counters);
    EXPECT_EQ(Bytes("DELETED.TXT"), fixture::BothOptionsNo().log);  // the working directory
    EXPECT_FALSE(testsupport::Exists(Path("DATA/CTEMP.DB1")));
    EXPECT_FALSE(testsupport::Exists(Path("CLIENT.DB1")));
    EXPECT_FALSE(testsupport::Exists(Path("DB.DAT")));
}

TEST_F(PurgeTest, ARecordThatCannotBeAddedUnderAnyKeyStopsThePass) {
    // The new pair already holds both forms of the key: the record can be
    // added neither under its key with spaces nor under its key as stored.
    using fixture::L;
    const std::vector<fixture::Record> clients = {
        {"ALLEN\tA\t001", fixture::Lines(fixture::Address("Allen"), L("Contact", "C1"))},
        {"WEBB*\tA\t001", fixture::Lines(fixture::Address("Webb"), L("Contact", "C1"))},
    };
    WritePair("CLIENT", clients);
    WritePair("CTEMP", {{"WEBB \tA\t001", fixture::Address("other")},
                        {"WEBB*\tA\t001", fixture::Address("other")}});
    // PurgeClients is called directly, so the two pairs and the log are set up here by hand.
    // NameSet and OpenRecordSet work on the one shared SelectedSet, so the client pair has to be
    // saved in slot 0 before CTEMP is named and saved in slot 1.
    NameSet("CLIENT");
    OpenRecordSet(0);
    SaveRecordSet(0);
    NameSet("CTEMP");
    OpenRecordSet(1);
    SaveRecordSet(1);
    ASSERT_EQ(OpenDeletedLog(), 0);

    PurgeClients();
    EXPECT_EQ(RunFault, kFaultKeyBlocked);
    // Both clients are read: ALLEN is added, then WEBB* is counted as input before its two
    // attempts fail.
    EXPECT_EQ(InputCount, 2);
    EXPECT_EQ(OutputCount, 1);  // the record not added is not reported as kept
    EXPECT_FALSE(DeletedLogIsComplete());
}

TEST_F(PurgeTest, APairHoldingAKeyTwiceIsNotPutInPlace) {
    // The keys differ when written, so the store accepts both; the duplicate is made afterwards in
    // the index bytes.
    WritePair("CLIENT", {{"ABC\tA\t001", fixture::Address("first")},
                         {"ABC\tB\t001", fixture::Address("second")}});
    std::string index = Bytes("CLIENT.DB1");
    const auto second = index.find("ABC\tB\t001");
    ASSERT_NE(second, std::string::npos);
    // Offset 4 skips ABC and the tab, landing on the B. Changing one byte in place makes the key
    // equal to the first and leaves the file's length and other bytes alone.
    index[second + 4] = 'A';
    ASSERT_TRUE(testsupport::WriteBytes(Path("CLIENT.DB1"), index));
    const std::string data = Bytes("CLIENT.DB2");

    // Any result but success will do; what matters is that the client pair keeps its bytes and no
    // CTEMP file is left.
    EXPECT_NE(ReorganiseDatabase(), kRunOk);
    EXPECT_TRUE(Bytes("CLIENT.DB1") == index);
    EXPECT_TRUE(Bytes("CLIENT.DB2") == data);
    EXPECT_FALSE(testsupport::Exists(Path("CTEMP.DB1")));
    EXPECT_FALSE(testsupport::Exists(Path("CTEMP.DB2")));
    EXPECT_FALSE(DeletedLogIsComplete());
}

TEST_F(PurgeTest, ADamagedClientPairStopsThePassAndStaysAsItWas) {
    WritePair("CLIENT", fixture::Input().records());
    // Cut the data file: the records stored last point past its end.
    std::string data = Bytes("CLIENT.DB2");
    data.resize(data.size() / 2);
    ASSERT_TRUE(testsupport::WriteBytes(Path("CLIENT.DB2"), data));
    // Taken after the cut, so the checks below compare with the damaged pair: the refused run must
    // neither repair nor replace it.
    const std::string index = Bytes("CLIENT.DB1");

    // Refused by the full check before anything is created.
    DeleteOldQuotations = DeleteAddressOnly = 'Y';
    EXPECT_EQ(ReorganiseDatabase(), kFaultDamaged);
    EXPECT_TRUE(Bytes("CLIENT.DB1") == index);
    EXPECT_TRUE(Bytes("CLIENT.DB2") == data);
    EXPECT_FALSE(testsupport::Exists(Path("CTEMP.DB1")));
    // The log must not exist under its working name or its final one.
    EXPECT_FALSE(testsupport::Exists(Path("DELETED.TMP")));
    EXPECT_FALSE(testsupport::Exists(Path("DELETED.TXT")));
}

}  // namespace
