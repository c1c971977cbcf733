// The real tarben program in a scratch office directory, handing control to
// a stand-in OVARDO.EXE that records its start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tarben/tests/codes_files.h"

namespace {

using namespace codes_test;

const std::string kConsoleLine = "\nConverting Company Codes Data File. Please Wait.........";

// Records its start and its arguments in the file named by OVARDO_MARK.
const std::string kStandIn =
    "#!/bin/sh\n"
    "printf 'started with %s arguments\\n' \"$#\" > \"$OVARDO_MARK\"\n";

struct RunResult {
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string output;  // everything written to standard output
};

class TarbenRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(office_.ok() && outside_.ok());
        officeDir_ = office_.path();
        mark_ = fs::path(outside_.path()) / "ovardo.mark";
    }

    void AddStandIn(const char* name = "OVARDO.EXE") {
        WriteBytes(officeDir_ / name, kStandIn);
        fs::permissions(officeDir_ / name, fs::perms::owner_all);
    }

    // Runs build/bin/tarben in the office directory.
    RunResult RunTarben() {
        std::error_code ignored;
        fs::remove(mark_, ignored);
        int out[2];
        RunResult run;
        if (pipe(out) != 0) return run;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (chdir(officeDir_.c_str()) != 0) _exit(126);
            setenv("OVARDO_MARK", mark_.c_str(), 1);
            execl(SUITE_BIN "/tarben", "tarben", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
        close(out[0]);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        return run;
    }

    std::string Mark() const { return fs::exists(mark_) ? ReadBytes(mark_) : "not started"; }

    testsupport::ScratchDir office_, outside_;
    fs::path officeDir_, mark_;
};

TEST_F(TarbenRun, ConvertsTo500RecordsAndHandsBack) {
    const std::string old = RecordFile(400);
    WriteBytes(officeDir_ / "CCODE.DAT", old);
    WriteBytes(officeDir_ / "CCODE.OLD", "an earlier backup\r\n");
    WriteBytes(officeDir_ / "CODECNV.FLG", "1");
    AddStandIn();

    RunResult run = RunTarben();
    EXPECT_EQ(run.output, kConsoleLine);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Mark(), "started with 0 arguments\n");

    auto files = Snapshot(officeDir_);
    ASSERT_EQ(files.size(), 3u) << "CCODE.DAT, CCODE.OLD and OVARDO.EXE, nothing else";
    const std::string& converted = files["CCODE.DAT"];
    ASSERT_EQ(converted.size(), 123000u);
    EXPECT_EQ(RecordAt(converted, 149), OldRecord(149));
    EXPECT_EQ(RecordAt(converted, 150), FreeRecord());
    EXPECT_EQ(RecordAt(converted, 174), FreeRecord());
    EXPECT_EQ(RecordAt(converted, 175), OldRecord(150));
    EXPECT_EQ(RecordAt(converted, 310), OldRecord(285));
    EXPECT_EQ(RecordAt(converted, 311), FreeRecord());
    EXPECT_EQ(RecordAt(converted, 385), FreeRecord());
    EXPECT_EQ(RecordAt(converted, 386), OldRecord(286));
    EXPECT_EQ(RecordAt(converted, 499), OldRecord(399));
    EXPECT_TRUE(files["CCODE.OLD"] == old);
    EXPECT_EQ(files.count("CODECNV.FLG"), 0u);

    // Started again (say the flag could not be deleted), the converted
    // file and its backup stay as they are.
    RunResult again = RunTarben();
    EXPECT_EQ(again.output.rfind(kConsoleLine, 0), 0u);
    EXPECT_NE(again.output.find("already holds 500 records"), std::string::npos);
    EXPECT_EQ(Mark(), "started with 0 arguments\n");
    EXPECT_TRUE(Snapshot(officeDir_) == files);
}

TEST_F(TarbenRun, FindsItsFilesWhateverTheirCase) {
    const std::string old = RecordFile(400) + "\x1a";  // one Ctrl-Z after the records
    WriteBytes(officeDir_ / "ccode.dat", old);
    WriteBytes(officeDir_ / "Ccode.Old", "earlier");
    WriteBytes(officeDir_ / "codecnv.flg", "");
    AddStandIn("ovardo.exe");

    RunResult run = RunTarben();
    EXPECT_EQ(run.output, kConsoleLine);
    EXPECT_EQ(Mark(), "started with 0 arguments\n");
    auto files = Snapshot(officeDir_);
    ASSERT_EQ(files.size(), 3u);
    ASSERT_EQ(files.count("CCODE.DAT"), 1u);
    EXPECT_EQ(files["CCODE.DAT"].size(), 123000u);
    EXPECT_EQ(RecordAt(files["CCODE.DAT"], 386), OldRecord(286));
    EXPECT_TRUE(files["CCODE.OLD"] == old);
    EXPECT_EQ(files.count("ovardo.exe"), 1u);
}

struct Refusal {
    const char* name;
    bool present;
    std::string contents;
    const char* says;
};

TEST_F(TarbenRun, RefusesWhatIsNotA400RecordFileAndChangesNothing) {
    std::string brokenEnd = RecordFile(400);
    brokenEnd[7 * kRecord + 244] = ' ';  // record 7 without its CR
    std::string shifted = RecordFile(400);
    shifted.erase(1000, 1);
    shifted += ' ';  // right size, records out of step
    const Refusal cases[] = {
        {"no CCODE.DAT", false, "", "CCODE.DAT not found"},
        {"empty", true, "", "not a company codes file of 400 records"},
        {"399 records", true, RecordFile(399), "not a company codes file of 400 records"},
        {"401 records", true, RecordFile(401), "not a company codes file of 400 records"},
        {"a part record after the 400", true, RecordFile(400) + "ABC",
         "not a company codes file of 400 records"},
        {"one byte after the 400 that is no Ctrl-Z", true, RecordFile(400) + "X",
         "not a company codes file of 400 records"},
        {"two Ctrl-Z after the 400", true, RecordFile(400) + "\x1a\x1a",
         "not a company codes file of 400 records"},
        {"a record without its line end", true, brokenEnd,
         "not a company codes file of 400 records"},
        {"records out of step", true, shifted, "not a company codes file of 400 records"},
        {"already 500 records", true, RecordFile(500), "already holds 500 records"},
        {"already 500 records and a Ctrl-Z", true, RecordFile(500) + "\x1a",
         "already holds 500 records"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(officeDir_)) fs::remove(entry.path());
        if (c.present) WriteBytes(officeDir_ / "CCODE.DAT", c.contents);
        WriteBytes(officeDir_ / "CCODE.OLD", RecordFile(400));
        WriteBytes(officeDir_ / "CODECNV.FLG", "");
        AddStandIn();
        const auto before = Snapshot(officeDir_);

        RunResult run = RunTarben();
        EXPECT_EQ(run.output.rfind(kConsoleLine, 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Mark(), "started with 0 arguments\n");
        EXPECT_TRUE(Snapshot(officeDir_) == before) << "a file was changed";
    }
}

TEST_F(TarbenRun, MissingOvardoIsReportedWithFailureStatus) {
    WriteBytes(officeDir_ / "CCODE.DAT", RecordFile(400));
    RunResult run = RunTarben();
    EXPECT_GT(run.status, 0) << "a failure status, and an exit rather than a crash";
    EXPECT_EQ(run.output, kConsoleLine + "\nOVARDO.EXE could not be started.\n");
    EXPECT_EQ(Mark(), "not started");
    EXPECT_EQ(ReadBytes(officeDir_ / "CCODE.DAT").size(), 123000u);
}

}  // namespace
