// The pause after a message: taken only when there is a message, as long as
// the tarben.pause setting says.
#include <gtest/gtest.h>

#include "suite/host/clock.h"
#include "suite/host/settings.h"
#include "tarben/message_pause.h"
#include "tests/support/scratch.h"

namespace {

TEST(TarbenMessagePause, WaitsAsTheSettingSaysOnlyAfterAMessage) {
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    testsupport::CurrentDir cwd(dir.path());  // no suite.ini of anyone's
    testsupport::EnvVar config("XDG_CONFIG_HOME", dir.path().c_str());
    const struct {
        const char* setting;  // nullptr: not set
        const char* message;
        int pausedMs;
    } cases[] = {
        {nullptr, "CCODE.DAT not found.", 3000}, {"0", "CCODE.DAT not found.", 0},
        {"250", "CCODE.DAT not found.", 250},    {"soon", "CCODE.DAT not found.", 3000},
        {"-5", "CCODE.DAT not found.", 3000},    {nullptr, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "unset");
        testsupport::EnvVar pause("SUITE_TARBEN_PAUSE", c.setting);
        host::ReloadSettings();
        host::FakeClock clock;
        host::SetClockSource(&clock);
        PauseAfterMessage(c.message);
        host::SetClockSource(nullptr);
        EXPECT_EQ(clock.pausedMs, c.pausedMs);
    }
    host::ReloadSettings();
}

}  // namespace
