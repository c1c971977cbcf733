// The deleted-client log, its completeness check, the counter file and the
// printout of the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/tests/run_fixture.h"
#include "suite/print/print_job.h"

namespace {

// Exercises the log of deleted clients, the counter file and the printout through the files they
// leave behind. The log tests open, write and close DELETED.TMP in that order, and feed the
// completeness check hand-made files under the same name. The printout tests start from
// DELETED.TXT, queue the operator's keys before the call and read the result back from REPORT.PRN.
// Counts reach the code through globals such as DeletedCount and OutputCount, so a test sets them
// before the call that writes them out.
class DeletedLogTest : public ReorganisationTest {};

TEST_F(DeletedLogTest, LogLinesHaveUnderscoresForTabsAndEndWithTheCount) {
    ASSERT_TRUE(testsupport::WriteBytes(Path("DELETED.TXT"), "an earlier run's log\r\n"));
    ASSERT_EQ(OpenDeletedLog(), 0);
    EXPECT_EQ(WriteLogLine("AB\tXY\t001", kKindClient), 0);
    // The key's own space before the tab must survive: only the tab becomes an underscore, giving
    // "SMITH _B_001".
    EXPECT_EQ(WriteLogLine("SMITH \tB\t001", kKindAddress), 0);
    EXPECT_EQ(WriteLogLine("CARTER\tQ\t001", kKindMotor), 0);
    // The closing line takes its figure from this global, so it is set to match the three lines
    // above before the log is closed.
    DeletedCount = 3;
    EXPECT_EQ(CloseDeletedLog(), 0);
    // The pass's log stays beside the earlier one until the rotation.
    EXPECT_EQ(Bytes("DELETED.TXT"), "an earlier run's log\r\n");
    EXPECT_EQ(Bytes("DELETED.TMP"),
              "AB_XY_001  -  Client\r\n"
              "SMITH _B_001  -  Address\r\n"
              "CARTER_Q_001  -  Motor\r\n"
              "No. deleted records = 3\r\n");
    EXPECT_TRUE(DeletedLogIsComplete());
}

TEST_F(DeletedLogTest, ALogIsCompleteOnlyWhenItEndsWithItsClosingLine) {
    std::string many;
    // Makes 2,590 bytes of log (10 lines of 25 bytes, 90 of 26), so the closing line has to be
    // found well away from the start of the file.
    for (int i = 0; i < 100; ++i) many += "CLIENT_" + std::to_string(i) + "_001  -  Client\r\n";
    const struct {
        std::string bytes;
        bool complete;
    } cases[] = {
        {"", false},
        {"No. deleted records = 0\r\n", true},
        {"A_B_001  -  Client\r\nNo. deleted records = 1\r\n", true},
        {many + "No. deleted records = 100\r\n", true},
        {"A_B_001  -  Client\r\n", false},  // stopped in the pass
        {many, false},
        {"No. deleted records = 12", false},    // no line end
        {"No. deleted records = \r\n", false},  // no count
        {"No. deleted records = 1\r\nA_B_001  -  Client\r\n", false},
        {"XNo. deleted records = 1\r\n", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::WriteBytes(Path("DELETED.TMP"), c.bytes));
        EXPECT_EQ(DeletedLogIsComplete(), c.complete) << c.bytes.substr(0, 40);
    }
    // The last case left a file behind; with it gone, a missing log must count as incomplete too.
    std::filesystem::remove(Path("DELETED.TMP"));
    EXPECT_FALSE(DeletedLogIsComplete());
}

TEST_F(DeletedLogTest, CounterFileGoesIntoTheDataDirectory) {
    std::filesystem::create_directory(Path("DATA"));
    std::strcpy(Config.DataPath, "DATA\\");
    ASSERT_TRUE(testsupport::WriteBytes(Path("DATA/DB.DAT"), "an earlier, longer counter file"));
    OutputCount = 123456;  // more than five digits hold
    std::memcpy(CodeCounts[1], "00042", 6);
    std::memcpy(CodeCounts[14], "00007", 6);
    ASSERT_EQ(WriteCounterFile(), 0);
    // Fifteen fields of five digits: OutputCount first, held at 99999 because 123456 does not fit,
    // then CodeCounts[i] at offset 5 * i. Entry 1 is at 5 and entry 14 at 70, with twelve zero
    // fields (60 digits) between them.
    EXPECT_EQ(Bytes("DATA/DB.DAT"),
              fixture::CounterLine("9999900042" + std::string(60, '0') + "00007"));
    EXPECT_FALSE(testsupport::Exists(Path("DB.DAT")));
}

// The printout goes to a print file: PRINTER.PDF line 0 asks for one.
class PrintoutTest : public ReorganisationTest {
  protected:
    void SetUp() override {
        ReorganisationTest::SetUp();
        ASSERT_TRUE(testsupport::WriteBytes(Path("PRINTER.PDF"), "F65YN\r\n"));
    }
    // The printed lines, each without its line end.
    std::vector<std::string> Printed() {
        std::vector<std::string> lines;
        std::istringstream in(Bytes("REPORT.PRN"));
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(PrintoutTest, EveryLogLineIsOneLineOnThePageAtColumnEight) {
    // 70 characters plus the 12 of "  -  Address" make 82, three over the 79 that fit, so the
    // second printed line holds just "ess".
    const std::string longKey(70, 'K');
    ASSERT_TRUE(testsupport::WriteBytes(
        Path("DELETED.TXT"),
        "ADAMS_J_001  -  Client\r\n" + longKey + "  -  Address\r\nNo. deleted records = 2\r\n"));
    ASSERT_EQ(console_.PushKeys("y"), 0);
    PrintDeletedLog();

    EXPECT_EQ(console_.Text(22).substr(18, 42), " Printout record of DELETED Clients - Y/N ");
    EXPECT_EQ(console_.Attr(18, 22), 0x2F);
    const auto lines = Printed();
    ASSERT_GE(lines.size(), 63u);
    EXPECT_EQ(lines[2], "Record of Deleted Client Records - Printed on 20/12/26");
    EXPECT_EQ(lines[5], "");  // the two blank lines under the heading
    EXPECT_EQ(lines[6], "");
    const std::string indent(8, ' ');
    EXPECT_EQ(lines[7], indent + "ADAMS_J_001  -  Client");
    // A line of more than 79 characters prints as two.
    const std::string whole = longKey + "  -  Address";
    EXPECT_EQ(lines[8], indent + whole.substr(0, 79));
    EXPECT_EQ(lines[9], indent + whole.substr(79));
    EXPECT_EQ(lines[10], indent + "No. deleted records = 2");
    EXPECT_EQ(lines[11], "");
    // 55 body lines, two blank, then the footer after 55 blanks.
    EXPECT_EQ(lines[59], "");
    // The 55 body lines are indexes 5 to 59, counting the two blanks under the heading; 60 and 61
    // are the blank pair, which puts the footer at 62.
    EXPECT_EQ(lines[62], std::string(55, ' ') + "Page   1");
}

TEST_F(PrintoutTest, OnlyYPrints) {
    ASSERT_TRUE(testsupport::WriteBytes(Path("DELETED.TXT"), "No. deleted records = 0\r\n"));
    for (const char* key : {"n", "{Enter}", "{Esc}", "x"}) {
        ASSERT_EQ(console_.PushKeys(key), 0);
        PrintDeletedLog();
        EXPECT_FALSE(testsupport::Exists(Path("REPORT.PRN"))) << key;
    }
    ASSERT_EQ(console_.PushKeys("Y"), 0);
    PrintDeletedLog();
    const auto lines = Printed();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[7], "        No. deleted records = 0");
}

TEST_F(PrintoutTest, APrinterThatCannotBeOpenedAbandonsThePrintout) {
    // The print file cannot be created: a directory stands in its place.
    std::filesystem::create_directory(Path("REPORT.PRN"));
    ASSERT_TRUE(testsupport::WriteBytes(Path("DELETED.TXT"), "No. deleted records = 0\r\n"));
    // Two keys are queued: Y answers the printout question and x dismisses the message.
    ASSERT_EQ(console_.PushKeys("Yx"), 0);
    PrintDeletedLog();
    EXPECT_TRUE(console_.Shows("The printer is not ready: the printout has been"));
    EXPECT_EQ(console_.PendingBytes(), 0);  // the message waited for its key
    EXPECT_TRUE(std::filesystem::is_directory(Path("REPORT.PRN")));
}

}  // namespace
