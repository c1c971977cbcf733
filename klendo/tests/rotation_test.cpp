// The rotation of the new pair into the client names: the process killed
// for real (SIGKILL) before each of its steps, a step that fails, and a
// later run finishing what was left.
#include "klendo/rotation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "suite/runtime/config.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// The host's file operations, with the process killed just before the
// change numbered killBefore (0: the first delete, 4: after the last
// rename), or change number failAt refused.
class StoppingFiles : public PairFiles {
  public:
    int killBefore = -1;
    int failAt = -1;
    int Delete(const char* name) override {
        if (Step()) return -1;
        return PairFiles::Delete(name);
    }
    int Rename(const char* from, const char* to) override {
        if (Step()) return -1;
        return PairFiles::Rename(from, to);
    }
    int FlushDirectory(const char* name) override {
        if (changes_ == 4 && killBefore == 4) raise(SIGKILL);
        return PairFiles::FlushDirectory(name);
    }

  private:
    // True when this change is to fail.
    bool Step() {
        const int n = changes_++;
        if (n == killBefore) raise(SIGKILL);
        return n == failAt;
    }
    int changes_ = 0;
};

class RotationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok() && cwd_.ok());
        Config.DataPath[0] = '\0';
        MakePairNames(&names_);
        Put("CLIENT.DB1", "old index");
        Put("CLIENT.DB2", "old data");
        Put("CTEMP.DB1", "new index");
        Put("CTEMP.DB2", "new data");
    }
    void Put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(testsupport::WriteBytes(dir_ / name, bytes));
    }
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            files[e.path().filename().string()] = *testsupport::ReadBytes(e.path().string());
        return files;
    }
    // Runs the rotation in a child process that is killed before change k.
    void RotateAndKill(int k) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StoppingFiles files;
            files.killBefore = k;
            if (FlushNewPair(names_, files) != 0) _exit(3);
            RotatePair(names_, files);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed before " << k;
    }

    testsupport::ScratchDir dir_;
    testsupport::CurrentDir cwd_{dir_.path()};
    PairNames names_;
};

using FileSet = std::map<std::string, std::string>;
const FileSet kOldInPlace = {{"CLIENT.DB1", "old index"},
                             {"CLIENT.DB2", "old data"},
                             {"CTEMP.DB1", "new index"},
                             {"CTEMP.DB2", "new data"}};
const FileSet kNewInPlace = {{"CLIENT.DB1", "new index"}, {"CLIENT.DB2", "new data"}};

TEST_F(RotationTest, KilledBeforeEachStepLeavesAStateTheNextRunCompletes) {
    const struct {
        int killBefore;
        FileSet left;
        int state;
    } cases[] = {
        {0, kOldInPlace, kPairInPlace},
        {1,
         {{"CLIENT.DB2", "old data"}, {"CTEMP.DB1", "new index"}, {"CTEMP.DB2", "new data"}},
         kRotationInterrupted},
        {2, {{"CTEMP.DB1", "new index"}, {"CTEMP.DB2", "new data"}}, kRotationInterrupted},
        {3, {{"CLIENT.DB1", "new index"}, {"CTEMP.DB2", "new data"}}, kRotationInterrupted},
        {4, kNewInPlace, kPairInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("killed before change " + std::to_string(c.killBefore));
        SetUp();
        RotateAndKill(c.killBefore);
        EXPECT_EQ(Files(), c.left);
        EXPECT_EQ(FindClientPairState(names_, HostPairFiles()), c.state);
        if (c.state == kRotationInterrupted) {
            EXPECT_EQ(CompleteRotation(names_, HostPairFiles()), kRotated);
            EXPECT_EQ(Files(), kNewInPlace);
        }
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    }
}

TEST_F(RotationTest, AFailedStepStopsTheRotationWhereItStands) {
    const struct {
        int failAt;
        int result;
        int state;
    } cases[] = {
        {0, kRotationNotStarted, kPairInPlace},  // the old pair stays whole
        {1, kRotationStopped, kRotationInterrupted},
        {2, kRotationStopped, kRotationInterrupted},
        {3, kRotationStopped, kRotationInterrupted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("change " + std::to_string(c.failAt) + " refused");
        SetUp();
        StoppingFiles files;
        files.failAt = c.failAt;
        EXPECT_EQ(RotatePair(names_, files), c.result);
        EXPECT_EQ(FindClientPairState(names_, HostPairFiles()), c.state);
        if (c.failAt == 0) {
            EXPECT_EQ(Files(), kOldInPlace);
        }
        if (c.state == kRotationInterrupted) {
            EXPECT_EQ(CompleteRotation(names_, HostPairFiles()), kRotated);
            EXPECT_EQ(Files(), kNewInPlace);
        }
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    }
}

TEST_F(RotationTest, OtherStatesAreNeitherInPlaceNorInterrupted) {
    const std::vector<std::vector<std::string>> states = {
        {},
        {"CLIENT.DB2"},
        {"CTEMP.DB1", "CTEMP.DB2", "CLIENT.DB1"},  // would need the old data file too
        {"CTEMP.DB1"},
        {"CLIENT.DB1"},
        {"CLIENT.DB1", "CTEMP.DB1", "CTEMP.DB2"},
    };
    for (const auto& names : states) {
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
        std::string listed;
        for (const auto& n : names) {
            Put(n, "x");
            listed += n + " ";
        }
        EXPECT_EQ(FindClientPairState(names_, HostPairFiles()), kPairMissing) << listed;
    }
}

TEST_F(RotationTest, CompletingNeverDeletesAClientPairThatIsInPlace) {
    EXPECT_EQ(CompleteRotation(names_, HostPairFiles()), kRotationNotStarted);
    EXPECT_EQ(Files(), kOldInPlace);
}

TEST_F(RotationTest, FlushingRefusesAnAbsentNewPair) {
    fs::remove(dir_ / "CTEMP.DB2");
    EXPECT_NE(FlushNewPair(names_, HostPairFiles()), 0);
}

}  // namespace
