// The real program killed at each step of a conversion, or failing at one:
// at that instant CCODE.DAT holds the old company codes or all of the
// converted ones and the earlier backup is still there, and the next run
// finishes the conversion and leaves nothing of its own behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tarben/conversion.h"
#include "tarben/tests/tarben_run.h"

namespace {

using namespace codes_test;

struct Kill {
    const char* op;    // as the harness names it: unlink, rename, rename-to, write
    const char* file;  // the file it acts on
    bool converted;    // whether CCODE.DAT is the converted file at that instant
};

struct KillCase {
    const char* name;
    std::vector<Kill> kills;  // one run killed at each, in turn
    bool needsEarlier;        // the step is only taken when there is a CCODE.OLD
    const char* says;         // what the clean run after says ("" nothing)
};

class TarbenInterrupted : public TarbenRun {
  protected:
    // CCODE.DAT, perhaps an earlier CCODE.OLD, CODECNV.FLG and OVARDO.EXE.
    void WriteOffice(bool withEarlier) {
        ClearOffice();
        WriteBytes(officeDir_ / "CCODE.DAT", original_);
        if (withEarlier) WriteBytes(officeDir_ / "CCODE.OLD", earlier_);
        WriteBytes(officeDir_ / "CODECNV.FLG", "1");
        AddStandIn();
    }

    std::vector<std::pair<std::string, std::string>> FaultEnv(const char* op, const char* file,
                                                              const char* mode) const {
        return {{"LD_PRELOAD", FAULT_AT_FILE_OP},
                {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                {"FAULT_AT_OP", op},
                {"FAULT_AT_FILE", file},
                {"FAULT_AT_MODE", mode},
                {"FAULT_AT_MARK", (fs::path(outside_.path()) / "fault.reached").string()}};
    }

    bool Holds(const std::map<std::string, std::string>& files, const std::string& bytes) const {
        for (const auto& [name, contents] : files)
            if (contents == bytes) return true;
        return false;
    }

    // After a clean run: the converted codes, the old ones as CCODE.OLD,
    // and no other file but the stand-in.
    void ExpectConverted() {
        auto files = Snapshot(officeDir_);
        std::set<std::string> names;
        for (const auto& [name, bytes] : files) names.insert(name);
        EXPECT_EQ(names, (std::set<std::string>{"CCODE.DAT", "CCODE.OLD", "OVARDO.EXE"}));
        EXPECT_TRUE(files["CCODE.DAT"] == converted_) << "CCODE.DAT is not the converted file";
        EXPECT_TRUE(files["CCODE.OLD"] == original_) << "CCODE.OLD is not the old CCODE.DAT";
    }

    std::string original_ = RecordFile(400);
    std::string earlier_ = "an earlier backup of the company codes\r\n";
    std::string converted_ = [this] {
        std::string out(static_cast<std::size_t>(kNewFileSize), '\0');
        BuildNewLayout(reinterpret_cast<const uint8_t*>(original_.data()),
                       reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }();
};

TEST_F(TarbenInterrupted, AKillAtAnyStepIsFinishedByTheNextRun) {
    const Kill kJournalWrite = {"write", "CODECNV.TMP", false};
    const Kill kJournalRename = {"rename", "CODECNV.TMP", false};
    const Kill kNewWrite = {"write", "CCODE.NEW", false};
    const Kill kEarlierAside = {"rename", "CCODE.OLD", false};
    const Kill kCopyWrite = {"write", "CCODE.OLD", false};
    const Kill kSwitch = {"rename-to", "CCODE.DAT", false};
    const Kill kEarlierGone = {"unlink", "CCODE.PRV", true};
    const Kill kFlagGone = {"unlink", "CODECNV.FLG", true};
    const Kill kJournalGone = {"unlink", "CODECNV.JNL", true};
    const char* const kTakenBack = "was taken back and made again";
    const char* const kFinished = "A conversion that was cut short has been finished";
    const KillCase cases[] = {
        {"writing the journal", {kJournalWrite}, false, ""},
        {"placing the journal", {kJournalRename}, false, ""},
        {"writing CCODE.NEW", {kNewWrite}, false, kTakenBack},
        {"setting the earlier CCODE.OLD aside", {kEarlierAside}, true, kTakenBack},
        {"writing the copy as CCODE.OLD", {kCopyWrite}, false, kTakenBack},
        {"naming the converted file CCODE.DAT", {kSwitch}, false, kTakenBack},
        {"deleting the earlier backup", {kEarlierGone}, true, kFinished},
        {"deleting CODECNV.FLG", {kFlagGone}, false, kFinished},
        {"deleting the journal", {kJournalGone}, false, kFinished},
        // The run that finishes or takes back is killed too.
        {"taking back: deleting CCODE.NEW",
         {kSwitch, {"unlink", "CCODE.NEW", false}},
         false,
         kTakenBack},
        {"taking back: renaming the earlier backup back",
         {kSwitch, {"rename", "CCODE.PRV", false}},
         true,
         kTakenBack},
        {"taking back: deleting the journal",
         {kSwitch, {"unlink", "CODECNV.JNL", false}},
         false,
         kTakenBack},
        {"finishing: deleting CODECNV.FLG", {kFlagGone, kFlagGone}, false, kFinished},
        {"finishing: deleting the journal", {kFlagGone, kJournalGone}, false, kFinished},
        {"finishing: deleting the earlier backup", {kEarlierGone, kEarlierGone}, true, kFinished},
    };
    for (bool withEarlier : {true, false}) {
        for (const KillCase& c : cases) {
            if (c.needsEarlier && !withEarlier) continue;
            SCOPED_TRACE(std::string(c.name) + (withEarlier ? ", earlier CCODE.OLD" : ""));
            WriteOffice(withEarlier);
            for (const Kill& k : c.kills) {
                SCOPED_TRACE(std::string("killed at ") + k.op + " " + k.file);
                RunResult killed = RunTarben(FaultEnv(k.op, k.file, "kill"));
                ASSERT_EQ(killed.signal, SIGKILL) << "the step was never reached";
                EXPECT_EQ(Mark(), "not started");
                auto files = Snapshot(officeDir_);
                ASSERT_EQ(files.count("CCODE.DAT"), 1u) << "no CCODE.DAT";
                EXPECT_TRUE(files["CCODE.DAT"] == (k.converted ? converted_ : original_))
                    << "CCODE.DAT is neither the old codes nor the converted ones";
                if (withEarlier && !k.converted) {
                    EXPECT_TRUE(Holds(files, earlier_)) << "the earlier backup is gone";
                }
                if (k.converted) {
                    EXPECT_TRUE(files["CCODE.OLD"] == original_);
                }
            }
            RunResult clean = RunTarben();
            EXPECT_EQ(clean.status, 0);
            EXPECT_EQ(Mark(), "started with 0 arguments\n");
            if (c.says[0] == '\0') {
                EXPECT_EQ(clean.output, kConsoleLine);
            } else {
                EXPECT_NE(clean.output.find(c.says), std::string::npos) << clean.output;
            }
            ExpectConverted();
        }
    }
}

// A step that fails takes the conversion back at once: the company codes
// and the earlier backup stay as they were, and nothing is left behind.
TEST_F(TarbenInterrupted, AFailedStepKeepsTheCodesAndTheEarlierBackup) {
    const struct {
        const char* op;
        const char* file;
        const char* says;
    } cases[] = {
        {"rename-to", "CCODE.DAT",
         "The converted file could not be named CCODE.DAT. CCODE.DAT is unchanged."},
        {"write", "CCODE.NEW",
         "The converted company codes could not be written. CCODE.DAT is unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.file);
        WriteOffice(true);
        const auto before = Snapshot(officeDir_);
        std::error_code ignored;
        fs::remove(fs::path(outside_.path()) / "fault.reached", ignored);
        RunResult run = RunTarben(FaultEnv(c.op, c.file, "fail"));
        ASSERT_TRUE(fs::exists(fs::path(outside_.path()) / "fault.reached"))
            << "the step was never reached";
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(Mark(), "started with 0 arguments\n");
        EXPECT_TRUE(Snapshot(officeDir_) == before) << "a file was changed or left behind";
    }
}

}  // namespace
