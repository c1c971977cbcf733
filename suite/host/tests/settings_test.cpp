// Host settings: the suite.ini file found first, keys in any case and of any
// length, comments, and the SUITE_* environment overrides.
#include "suite/host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/scratch.h"

namespace {

using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

// Checks how settings are looked up, working on a scratch directory tree that stands in for the
// working directory, the home directory and the XDG configuration directory. The fixture points
// the environment at that tree and drops cached settings before and after each test, since the
// cache is shared by the whole process. A test writes its suite.ini files first and then enters
// work, so its first lookup reads them. Later changes to files show only after ReloadSettings,
// while environment changes show at once.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "xdg").c_str(), 0755), 0);
        // mkdir makes one level at a time, so each parent has to come before its child.
        ASSERT_EQ(mkdir((dir / "xdg/office-suite").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "home/.config").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "home/.config/office-suite").c_str(), 0755), 0);
        host::ReloadSettings();
    }
    void TearDown() override { host::ReloadSettings(); }

    // Declared first because the initializer of home below builds its path from dir.
    ScratchDir dir;
    EnvVar home{"HOME", (dir / "home").c_str()};
    EnvVar xdg{"XDG_CONFIG_HOME", nullptr};
    // Keeps a SUITE_DRIVE_F from the caller's environment from overriding the drive.f values that
    // the tests write to files.
    EnvVar envF{"SUITE_DRIVE_F", nullptr};
};

TEST_F(SettingsTest, ParsesKeysCaseInsensitivelyWithComments) {
    ASSERT_TRUE(WriteBytes(dir / "work/suite.ini",
                           "# installation\n"
                           "  Drive.F =  /srv/office  \n"
                           "; drive.g = /nowhere\n"
                           "[section lines are ignored]\n"
                           "drive.h = /srv/a;b#c ; comment after a blank\r\n"
                           "empty =\n"
                           "no equals sign\n"
                           "= no key\n"
                           "printer.lpt1 = /dev/usb/lp0\n"));
    CurrentDir cwd(dir / "work");
    // A commented-out key yields the fallback, but a key with nothing after its equals sign yields
    // an empty string. In drive.h the first ; and the # stay in the value because no blank
    // precedes them; the later " ;" starts a comment.
    struct Case {
        const char* key;
        const char* want;
    } cases[] = {
        {"drive.f", "/srv/office"},
        {"DRIVE.F", "/srv/office"},
        {"drive.g", "fallback"},
        {"drive.h", "/srv/a;b#c"},
        {"empty", ""},
        {"printer.LPT1", "/dev/usb/lp0"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::Setting(c.key, "fallback"), c.want) << c.key;
    EXPECT_EQ(host::Setting("missing"), "");
}

TEST_F(SettingsTest, EnvironmentOverridesFileAndIsReadEachTime) {
    ASSERT_TRUE(WriteBytes(dir / "work/suite.ini", "drive.f = /from/file\n"));
    CurrentDir cwd(dir / "work");
    EXPECT_EQ(host::Setting("drive.f"), "/from/file");
    {
        // The variable's name is SUITE_ plus the key in capitals, with its dot turned into an
        // underscore.
        EnvVar env("SUITE_DRIVE_F", "/from/env");
        EXPECT_EQ(host::Setting("Drive.F"), "/from/env");
    }
    {
        EnvVar env("SUITE_DRIVE_F", "");  // set but empty still overrides
        EXPECT_EQ(host::Setting("drive.f", "fallback"), "");
    }
    // No reload is needed once the override's scope ends.
    EXPECT_EQ(host::Setting("drive.f"), "/from/file");
}

TEST_F(SettingsTest, KeysOfAnyLengthComeFromFileAndEnvironment) {
    // Short keys are looked up in stack buffers, long ones in strings.
    const std::string longKey = "printer." + std::string(80, 'x') + ".Port";
    const std::string envName = "SUITE_PRINTER_" + std::string(80, 'X') + "_PORT";
    ASSERT_TRUE(WriteBytes(dir / "work/suite.ini", longKey + " = /dev/long\nDrive.F = /short\n"));
    CurrentDir cwd(dir / "work");
    EXPECT_EQ(host::Setting(longKey.c_str()), "/dev/long");
    EXPECT_EQ(host::Setting("DRIVE.f"), "/short");
    // One character more than a stored key must not match it.
    EXPECT_EQ(host::Setting((longKey + "x").c_str(), "none"), "none");
    EnvVar env(envName.c_str(), "/from/env");
    EXPECT_EQ(host::Setting(longKey.c_str()), "/from/env");
}

TEST_F(SettingsTest, OnlyTheFirstFileFoundIsRead) {
    ASSERT_TRUE(WriteBytes(dir / "xdg/office-suite/suite.ini", "a = xdg\nb = xdg\n"));
    ASSERT_TRUE(WriteBytes(dir / "home/.config/office-suite/suite.ini", "a = home\nc = home\n"));
    ASSERT_TRUE(WriteBytes(dir / "work/suite.ini", "a = cwd\n"));
    CurrentDir cwd(dir / "work");

    EXPECT_EQ(host::Setting("a"), "cwd");
    EXPECT_EQ(host::Setting("c"), "");  // the other files are not merged in

    ASSERT_EQ(unlink((dir / "work/suite.ini").c_str()), 0);
    EXPECT_EQ(host::Setting("a"), "cwd");  // cached until reloaded
    host::ReloadSettings();
    EXPECT_EQ(host::Setting("a"), "home");  // no XDG_CONFIG_HOME: ~/.config

    // Both remaining files now exist, and the XDG one wins; c, present only in the home file,
    // stays empty.
    EnvVar useXdg("XDG_CONFIG_HOME", (dir / "xdg").c_str());
    host::ReloadSettings();
    EXPECT_EQ(host::Setting("a"), "xdg");
    EXPECT_EQ(host::Setting("c"), "");
}

}  // namespace
