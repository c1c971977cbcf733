// DOS paths to host paths: drive letters and backslashes, names looked up
// whatever their case, new names kept as spelt, unmapped drives refused.
#include "suite/host/dospath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "suite/host/files.h"
#include "suite/host/files_internal.h"
#include "suite/host/settings.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

// Checks how DOS names turn into host paths by resolving them against a real directory tree built
// for each test. The result depends on three things outside the call: the drive variables in the
// environment, the working directory and the names on disk, so a test sets these up before it
// resolves anything. Successful lookups mostly go through Resolve, while refusals call the host
// functions directly.
class DosPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(mkdir((dir / "office").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "office/Data").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
        // The fixture's members are constructed before SetUp runs, so XDG_CONFIG_HOME already
        // points at a missing directory when the settings are reloaded.
        host::ReloadSettings();
    }
    void TearDown() override { host::ReloadSettings(); }

    // A refused name is recorded as a non-fatal failure, so the caller's comparison still runs on
    // whatever out holds.
    std::string Resolve(const char* dos) {
        std::string out;
        EXPECT_TRUE(host::ResolveDosPath(dos, &out)) << dos;
        return out;
    }

    ScratchDir dir;
    EnvVar noSettings{"XDG_CONFIG_HOME", "/nonexistent"};
};

TEST_F(DosPathTest, DriveLetterAndBackslashesOpenTheFileWhateverItsCase) {
    ASSERT_TRUE(WriteBytes(dir / "office/Data/client.db1", "lower"));
    EnvVar drive("SUITE_DRIVE_F", dir.path().c_str());
    // The file is not under work, so only the drive mapping can lead to it.
    CurrentDir cwd(dir / "work");
    for (const char* dos : {"F:\\OFFICE\\DATA\\CLIENT.DB1", "f:/office/data/Client.Db1",
                            "F:\\\\OFFICE\\DATA\\\\client.db1"}) {
        int h = host::OpenFile(dos, host::kFileRead, host::kFileRaw);
        ASSERT_GE(h, 0) << dos;
        char buf[16] = {};
        EXPECT_EQ(host::ReadFile(h, buf, sizeof buf), 5) << dos;
        EXPECT_STREQ(buf, "lower") << dos;
        EXPECT_EQ(host::CloseFile(h), 0);
    }
}

TEST_F(DosPathTest, ResolvesComponentsAndKeepsNewNamesAsSpelt) {
    EnvVar drive("SUITE_DRIVE_F", dir.path().c_str());
    ASSERT_TRUE(WriteBytes(dir / "office/Data/ccode.dat", ""));
    const std::string root = dir.path();
    // Each component is matched in turn: OFFICE finds office and DATA finds Data, but CCODE.OLD
    // matches nothing and keeps its spelling. A trailing separator survives, and F:OFFICE starts
    // at the mapped root just as F:\OFFICE would.
    struct Case {
        const char* dos;
        std::string host;
    } cases[] = {
        {"F:\\OFFICE\\DATA\\CCODE.DAT", root + "/office/Data/ccode.dat"},
        {"F:\\OFFICE\\DATA\\CCODE.OLD", root + "/office/Data/CCODE.OLD"},  // new name
        {"F:\\OFFICE\\DATA\\", root + "/office/Data/"},
        {"F:\\NEWDIR\\X.DAT", root + "/NEWDIR/X.DAT"},  // nothing exists below
        {"F:", root},
        {"F:OFFICE", root + "/office"},
    };
    for (const Case& c : cases) EXPECT_EQ(Resolve(c.dos), c.host) << c.dos;
}

TEST_F(DosPathTest, ExactNameWinsAndCaseVariantsAreChosenInByteOrder) {
    // These pairs differ only in case, so the test needs a case-sensitive file system.
    ASSERT_TRUE(WriteBytes(dir / "office/cconf.dat", ""));
    ASSERT_TRUE(WriteBytes(dir / "office/Cconf.dat", ""));
    ASSERT_TRUE(WriteBytes(dir / "office/udets.dat", ""));
    ASSERT_TRUE(WriteBytes(dir / "office/UDETS.DAT", ""));
    CurrentDir cwd(dir / "office");
    // Neither file has this exact spelling; C (0x43) sorts before c (0x63), so Cconf.dat is taken.
    EXPECT_EQ(Resolve("CCONF.DAT"), "Cconf.dat");
    EXPECT_EQ(Resolve("udets.dat"), "udets.dat");
    EXPECT_EQ(Resolve("UDETS.DAT"), "UDETS.DAT");
    // The .. stays in the result instead of cancelling Data, and the lookup goes on in the
    // directory it leads to.
    EXPECT_EQ(Resolve("data\\..\\Udets.dat"), "Data/../UDETS.DAT");
}

// Files are opened by their exact spelling first, so for every name that
// exists as spelt the exact path must be what the full lookup gives.
TEST_F(DosPathTest, ExactPathIsTheLookupOfANameThatExistsAsSpelt) {
    ASSERT_TRUE(WriteBytes(dir / "office/Data/CCODE.DAT", ""));
    ASSERT_TRUE(WriteBytes(dir / "work/CCONF.DAT", ""));
    // The mapping ends in a slash here, so both functions must join it to the rest in the same
    // way.
    EnvVar drive("SUITE_DRIVE_F", (dir.path() + "/").c_str());
    EnvVar current("SUITE_DRIVE_CURRENT", (dir / "office").c_str());
    CurrentDir cwd(dir / "work");
    for (const char* dos :
         {"F:\\office\\Data\\CCODE.DAT", "F:office\\Data\\", "F:\\\\office//Data\\\\CCODE.DAT",
          "F:", "F:\\", "\\Data\\CCODE.DAT", "\\", "CCONF.DAT", ".\\CCONF.DAT", "..\\work\\", ""}) {
        std::string exact;
        ASSERT_TRUE(host::ExactHostPath(dos, &exact)) << dos;
        EXPECT_EQ(exact, Resolve(dos)) << dos;
    }
    std::string out;
    EnvVar unmapped("SUITE_DRIVE_Q", nullptr);
    EXPECT_FALSE(host::ExactHostPath("Q:\\X.DAT", &out));
}

TEST_F(DosPathTest, DriveWithoutMappingFails) {
    EnvVar drive("SUITE_DRIVE_Q", nullptr);
    std::string out;
    EXPECT_FALSE(host::ResolveDosPath("Q:\\X.DAT", &out));
    EXPECT_EQ(host::OpenFile("Q:\\X.DAT", host::kFileRead, host::kFileRaw), -1);
    EXPECT_FALSE(host::FileExists("Q:\\X.DAT"));
}

TEST_F(DosPathTest, RootWithoutDriveUsesCurrentDriveSetting) {
    CurrentDir cwd(dir / "work");
    {
        EnvVar current("SUITE_DRIVE_CURRENT", nullptr);
        // With no current drive the leading backslash is dropped, giving a relative path.
        EXPECT_EQ(Resolve("\\MVARDO\\X"), "MVARDO/X");  // working directory
    }
    {
        EnvVar current("SUITE_DRIVE_CURRENT", (dir / "office").c_str());
        EXPECT_EQ(Resolve("\\DATA\\X"), dir / "office/Data/X");
    }
    {
        // The setting may also name a drive, which is then looked up through its own mapping:
        // \DATA goes to G: and from there to office/Data.
        EnvVar current("SUITE_DRIVE_CURRENT", "G:");
        EnvVar drive("SUITE_DRIVE_G", (dir / "office").c_str());
        EXPECT_EQ(Resolve("\\DATA"), dir / "office/Data");
    }
    {
        // A bare letter counts as a drive too, and an unmapped one fails instead of falling back
        // to the working directory.
        EnvVar current("SUITE_DRIVE_CURRENT", "H");
        EnvVar drive("SUITE_DRIVE_H", nullptr);
        std::string out;
        EXPECT_FALSE(host::ResolveDosPath("\\DATA", &out));
    }
}

}  // namespace
