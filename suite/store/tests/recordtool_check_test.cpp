// recordtool check end to end: sample offices and the store's own pairs are
// sound, every damaged variant of them is damage (exit 1), every benign
// one gives notes (exit 0).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "suite/store/tests/damaged_pairs.h"
#include "tests/support/scratch.h"

namespace {

using damaged_pairs::PairVariant;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

struct ProgramRun {
    int status = -1;
    std::string out;
};

// Runs a program of the build (no shell) in dir, its output caught.
ProgramRun RunProgram(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args) {
    const std::string path = std::string(SUITE_BIN) + "/" + program;
    const std::string outFile = dir + "/program.out";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        dup2(in, 0);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    ProgramRun run;
    int ws = 0;
    if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) run.status = WEXITSTATUS(ws);
    run.out = ReadBytes(outFile).value_or("");
    return run;
}

// The lines of a check's output that name damage: neither notes nor the
// summary line.
std::vector<std::string> DamageLines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        if (line.rfind("note: ", 0) != 0 && line.find(": the pair is ") == std::string::npos)
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

class RecordToolCheckTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }

    ProgramRun Check(const std::string& base) {
        return RunProgram(dir_.path(), "recordtool", {"check", dir_ / base});
    }

    // Each variant as the pair VARIANT beside DB.LOK: the tool's verdict.
    void CheckVariants(const std::vector<PairVariant>& variants, bool damaged) {
        for (const PairVariant& v : variants) {
            SCOPED_TRACE(v.name);
            ASSERT_TRUE(WriteBytes(dir_ / "VARIANT.DB1", v.index));
            ASSERT_TRUE(WriteBytes(dir_ / "VARIANT.DB2", v.data));
            ProgramRun r = Check("VARIANT");
            if (damaged) {
                EXPECT_EQ(r.status, 1) << r.out;
                EXPECT_FALSE(DamageLines(r.out).empty()) << r.out;
                EXPECT_NE(r.out.find("VARIANT: the pair is damaged"), std::string::npos) << r.out;
            } else {
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_TRUE(DamageLines(r.out).empty()) << r.out;
                EXPECT_EQ(r.out.rfind("note: ", 0), 0u) << r.out;
                EXPECT_NE(r.out.find("VARIANT: the pair is sound"), std::string::npos) << r.out;
            }
            // The check wrote nothing.
            EXPECT_EQ(ReadBytes(dir_ / "VARIANT.DB1"), v.index);
            EXPECT_EQ(ReadBytes(dir_ / "VARIANT.DB2"), v.data);
        }
    }

    ScratchDir dir_;
};

// Sample offices of several sizes and seeds: sound, with every record
// counted; each of their damaged variants is damage, each benign one notes.
TEST_F(RecordToolCheckTest, SampleOfficesAreSoundAndTheirVariantsJudged) {
    struct Office {
        const char* clients;
        const char* seed;
    } offices[] = {{"50", "7"}, {"300", "2"}, {"2000", "3"}};
    for (const Office& o : offices) {
        SCOPED_TRACE(std::string(o.clients) + " clients, seed " + o.seed);
        const std::string office = std::string("office") + o.clients;
        ProgramRun made = RunProgram(dir_.path(), "sampleoffice",
                                     {dir_ / office, "--clients", o.clients, "--seed", o.seed});
        ASSERT_EQ(made.status, 0) << made.out;
        ProgramRun r = Check(office + "/CLIENT");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(DamageLines(r.out).empty()) << r.out;
        // Every record the dump lists is counted.
        ProgramRun dump =
            RunProgram(dir_.path(), "recordtool", {"dump", "--json", dir_ / (office + "/CLIENT")});
        ASSERT_EQ(dump.status, 0) << dump.out;
        const long records = std::count(dump.out.begin(), dump.out.end(), '\n');
        EXPECT_NE(r.out.find(": the pair is sound, " + std::to_string(records) + " live records"),
                  std::string::npos)
            << r.out;

        ASSERT_TRUE(WriteBytes(dir_ / "DB.LOK", ""));
        const std::string index = ReadBytes(dir_ / (office + "/CLIENT.DB1")).value_or("");
        const std::string data = ReadBytes(dir_ / (office + "/CLIENT.DB2")).value_or("");
        ASSERT_GT(index.size(), 1536u);
        CheckVariants(damaged_pairs::DamagedVariants(index, data), true);
        const std::vector<PairVariant> benign = damaged_pairs::BenignVariants(index, data);
        std::string names;
        for (const PairVariant& v : benign) names += v.name + ";";
        // Both forms the programs leave in the index are among them.
        EXPECT_NE(names.find("an entry's zero high byte past its chain"), std::string::npos)
            << names;
        EXPECT_NE(names.find("an interrupted add's index block"), std::string::npos) << names;
        CheckVariants(benign, false);
    }
}

TEST_F(RecordToolCheckTest, HelpSaysHowNotesAreShown) {
    ProgramRun r = RunProgram(dir_.path(), "recordtool", {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"note: \""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 done (check: no damage, notes or none)"), std::string::npos) << r.out;
}

}  // namespace
