// The real sampleoffice program: the office it makes holds a case of every
// rule of the purge (judged here from the record lines, on 20/12/26 fixed
// by faketime), the same seed makes the same pair, and a directory that
// holds anything but an earlier sample office is left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "klendo/tests/office_run.h"
#include "klendo/tests/pair_io.h"
#include "suite/runtime/config.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Runs sampleoffice on the fixed date with the arguments; its exit status.
// (libfaketime's preloaded library comes before a sanitizer's runtime.)
int Sample(const std::string& args) {
    std::string command = "ASAN_OPTIONS=verify_asan_link_order=0";
    // Single quotes keep each prefix word whole for the shell, while args stays unquoted so that
    // it splits: "dir --clients 40" arrives as three arguments.
    for (const std::string& word : e2e::FixedDatePrefix()) command += " '" + word + "'";
    command += " " SUITE_BIN "/sampleoffice " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A run ended by a signal gives -1, which matches none of the statuses 0, 1 and 2 the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "CLIENT" is a bare name, so the office is made the current directory while the pair is read. The
// Config fields set here are global and keep their values after the return.
std::vector<fixture::Record> ReadClients(const std::string& dir) {
    testsupport::CurrentDir cwd(dir);
    std::memcpy(Config.StationCode, "N00", 4);
    Config.DataPath[0] = '\0';
    return pairio::Read("CLIENT");
}

// The code is the last two characters, columns 124 and 125 counted from 0. A line of another
// length gives an empty code, which matches no case in Classify.
std::string Code(const std::string& line) {
    return line.size() == 126 ? line.substr(124) : "";
}
// at must not lie beyond the end of the line, or substr throws. Blanks convert to 0, so a blank
// date counts as month 0 of year 0.
int Two(const std::string& line, std::size_t at) {
    return std::atoi(line.substr(at, 2).c_str());
}

// The cases of the purge a record shows, by name. Today is 20/12/26.
void Classify(const fixture::Record& r, std::set<std::string>* seen) {
    if (r.key == "MOLP\tD\t001") seen->insert("MOLP key");
    if (r.key.find('*') != std::string::npos) seen->insert("asterisk key");
    const auto& lines = r.lines;
    // The mark is looked for first, so a marked record of three lines or fewer counts as marked
    // and not as address only. The length tests come before the index for records with one line or
    // a short second line.
    if (lines.size() > 1 && lines[1].size() > 123 && lines[1][123] == 'D')
        seen->insert("marked");
    else if (lines.size() <= 3)
        seen->insert("address only");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string code = Code(lines[i]);
        // The last line is given a blank line to follow it, so an M1 at the end of a record counts
        // as a quotation; its date reads as 0, which makes it an old one.
        const std::string next = i + 1 < lines.size() ? lines[i + 1] : std::string(126, ' ');
        if (code.size() == 2 && code[1] == 'A') seen->insert("continuation line");
        // Only codes ending in 1 are named here; the later lines of a block, H3 for example, add
        // no name of their own.
        if (code.size() == 2 && code[1] == '1') seen->insert("code " + code);
        if (code == "M1" && next[48] != ' ') seen->insert("policy");
        // Year and month become one count of months, year * 12 + month, and the limit is 26 * 12 +
        // 12 - 3 = 321. September 2026 gives 312 + 9 = 321 and is old; October gives 322 and is
        // recent. The day plays no part.
        if (code == "M1" && next[48] == ' ')
            seen->insert(Two(next, 4) * 12 + Two(next, 2) <= 26 * 12 + 12 - 3 ? "old quotation"
                                                                              : "recent quotation");
        // An H3 two lines after the H1 tells the longer layout. The index is tested first, so an
        // H1 near the end of the record counts as two-line.
        if (code == "H1")
            seen->insert(i + 2 < lines.size() && Code(lines[i + 2]) == "H3" ? "three-line history"
                                                                            : "two-line history");
        // Here the date is on the X1 line itself and only its year counts: 22 gives 26 - 22 = 4
        // and is old, 23 gives 3 and is recent.
        if (code == "X1") seen->insert(26 - Two(lines[i], 54) > 3 ? "old X1" : "recent X1");
    }
}

TEST(SampleOffice, HoldsACaseOfEveryPurgeRuleAndIsFixedByItsSeed) {
    testsupport::ScratchDir root;
    const std::string a = root / "a", b = root / "b", c = root / "c";
    ASSERT_EQ(Sample(a + " --clients 40 --seed 5"), 0);
    ASSERT_EQ(Sample(b + " --clients 40 --seed 5"), 0);
    ASSERT_EQ(Sample(c + " --clients 40 --seed 6"), 0);

    for (const char* name : {"CCONF.DAT", "UDETS.DAT", "DB.LOK", "CLIENT.DB1", "CLIENT.DB2"})
        EXPECT_TRUE(testsupport::Exists(fs::path(a) / name)) << name;
    for (const char* name : {"OVARDO.EXE", "LOFTEN.EXE"})
        EXPECT_NE(fs::status(fs::path(a) / name).permissions() & fs::perms::owner_exec,
                  fs::perms::none)
            << name;

    const auto records = ReadClients(a);
    EXPECT_GE(records.size(), 40u);
    std::set<std::string> seen;
    for (const auto& r : records) Classify(r, &seen);
    for (const char* expected :
         {"MOLP key", "asterisk key",  "marked",           "address only",     "continuation line",
          "policy",   "old quotation", "recent quotation", "two-line history", "three-line history",
          "old X1",   "recent X1",     "code M1",          "code C1",          "code H1",
          "code G1",  "code P1",       "code F1",          "code V1",          "code R1",
          "code Y1",  "code S1",       "code B1",          "code Z1",          "code D1",
          "code N1"})
        EXPECT_TRUE(seen.count(expected)) << "no " << expected;

    const auto bytes = [](const std::string& dir, const char* name) {
        return testsupport::ReadBytes(fs::path(dir) / name).value_or("(absent)");
    };
    EXPECT_TRUE(bytes(a, "CLIENT.DB2") == bytes(b, "CLIENT.DB2"));
    EXPECT_TRUE(bytes(a, "CLIENT.DB1") == bytes(b, "CLIENT.DB1"));
    EXPECT_FALSE(bytes(a, "CLIENT.DB2") == bytes(c, "CLIENT.DB2"));
}

// The stand-ins say that control came to them and show the run's log.
TEST(SampleOffice, StandInsSayTheyWereStartedAndShowTheLog) {
    testsupport::ScratchDir root;
    const std::string office = root / "office";
    ASSERT_EQ(Sample(office + " --clients 10"), 0);
    ASSERT_TRUE(testsupport::WriteBytes(fs::path(office) / "DELETED.TXT",
                                        "ADAMS_J_001  -  Client\r\nNo. deleted records = 1\r\n"));
    for (const char* program : {"OVARDO.EXE", "LOFTEN.EXE"}) {
        SCOPED_TRACE(program);
        // With /dev/null as input, a program that reads a key meets the end of input at once and
        // does not wait for the terminal.
        const std::string command = "cd '" + office + "' && ./" + program + " </dev/null";
        std::FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string shown;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            shown.append(buffer, n);
        EXPECT_EQ(pclose(out), 0);
        EXPECT_NE(shown.find(std::string(program) + " (sample stand-in): "), std::string::npos)
            << shown;
        EXPECT_NE(shown.find("handed control"), std::string::npos) << shown;
        EXPECT_NE(shown.find("ADAMS_J_001  -  Client\nNo. deleted records = 1\n"),
                  std::string::npos)
            << shown;
        const std::string handback =
            testsupport::ReadBytes(fs::path(office) / "HANDBACK.TXT").value_or("");
        EXPECT_NE(handback.find(std::string(program) + " started"), std::string::npos) << handback;
    }
}

// --fill: the largest office the format holds, which KLENDO still
// reorganises (a run adds a blank line to each converted history block).
TEST(SampleOffice, FillMakesAPairCloseToTheBlockLimitThatIsReorganised) {
    testsupport::ScratchDir root;
    const std::string full = root / "full";
    ASSERT_EQ(Sample(full + " --fill"), 0);
    const auto dataBlocks = fs::file_size(fs::path(full) / "CLIENT.DB2") / 128;
    EXPECT_GE(dataBlocks, 65000u);
    EXPECT_LE(dataBlocks, 65534u);
    const std::string check =
        std::string(SUITE_BIN) + "/recordtool check " + full + "/CLIENT >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    e2e::Office office;
    for (const char* name : {"CLIENT.DB1", "CLIENT.DB2"})
        office.Put(name, testsupport::ReadBytes(fs::path(full) / name).value_or(""));
    // Kept from before the run, since the old bytes are expected in CLIENT.BK2 afterwards.
    const std::string data = office.Bytes("CLIENT.DB2");
    // Y confirms the run, and the three N decline the two purge options and the printout, so
    // neither option makes the pair smaller.
    const auto run = e2e::RunHeadless(office, "YNNN");
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(office.Started(), "OVARDO.EXE, 0 arguments\n");
    EXPECT_TRUE(office.Bytes("CLIENT.BK2") == data);
    const std::string checkNew =
        std::string(SUITE_BIN) + "/recordtool check " + office.Dir() + "/CLIENT >/dev/null 2>&1";
    EXPECT_EQ(std::system(checkNew.c_str()), 0);
}

TEST(SampleOffice, LeavesAnyOtherDirectoryAndBadCommandLinesAlone) {
    testsupport::ScratchDir root;
    const fs::path office = root / "office";
    fs::create_directory(office);
    ASSERT_TRUE(testsupport::WriteBytes(office / "CLIENT.DB1", "an office's own index file"));
    EXPECT_EQ(Sample(office.string()), 1);
    EXPECT_EQ(testsupport::ReadBytes(office / "CLIENT.DB1").value_or(""),
              "an office's own index file");
    EXPECT_EQ(std::distance(fs::directory_iterator(office), fs::directory_iterator()), 1);

    const fs::path fresh = root / "fresh";
    // fresh does not exist yet, so the arguments have to be refused before the directory is made.
    // --fill and --clients exclude each other in either order.
    for (const char* args : {" --clients", " --clients 0", " --clients x", " --seed", " --bogus",
                             " --fill --clients 20", " --clients 20 --fill"}) {
        EXPECT_EQ(Sample(fresh.string() + args), 2) << args;
        EXPECT_FALSE(fs::exists(fresh)) << args;
    }
    // An option where the directory belongs makes no directory of that
    // name: --help answers (status 0), anything else is refused.
    {
        testsupport::CurrentDir cwd(root.path());
        EXPECT_EQ(Sample("--help"), 0);
        EXPECT_FALSE(fs::exists(root / "--help"));
        EXPECT_EQ(Sample("--bogus"), 2);
        EXPECT_FALSE(fs::exists(root / "--bogus"));
    }

    // An earlier sample office is made afresh.
    ASSERT_EQ(Sample(fresh.string() + " --clients 20"), 0);
    // The added log stands for an office that has been used: it must not make the directory count
    // as foreign, and it has to be gone after the second run.
    ASSERT_TRUE(testsupport::WriteBytes(fresh / "DELETED.TXT", "a log of a run\r\n"));
    EXPECT_EQ(Sample(fresh.string() + " --clients 20"), 0);
    EXPECT_FALSE(fs::exists(fresh / "DELETED.TXT"));
}

// The office's own settings file is kept, in a fresh directory holding only
// it and when a sample is made again; the company codes file is there for
// TARBEN, in the layout before its conversion.
TEST(SampleOffice, KeepsTheSettingsFileAndWritesTheCompanyCodes) {
    testsupport::ScratchDir root;
    const fs::path office = root / "office";
    fs::create_directory(office);
    const std::string settings = "lpt1 = file:/tmp/office-printer.txt\n";
    ASSERT_TRUE(testsupport::WriteBytes(office / "suite.ini", settings));
    ASSERT_EQ(Sample(office.string() + " --clients 20"), 0);
    ASSERT_EQ(Sample(office.string() + " --clients 20"), 0);
    EXPECT_EQ(testsupport::ReadBytes(office / "suite.ini").value_or(""), settings);

    const std::string codes = testsupport::ReadBytes(office / "CCODE.DAT").value_or("");
    // 400 records of 246 bytes make 98,400 bytes. The size is asserted because the loop's substr
    // would throw beyond the end of a shorter file.
    ASSERT_EQ(codes.size(), 400u * 246u);
    int available = 0;
    for (std::size_t r = 0; r < 400; ++r) {
        EXPECT_EQ(codes.substr(r * 246 + 244, 2), "\r\n") << "record " << r;
        if (codes.compare(r * 246, 13, "    Available") == 0) ++available;
    }
    EXPECT_GT(available, 0);
    EXPECT_LT(available, 400);
}

}  // namespace
