// The real tarben program in a scratch office directory: a conversion, its
// refusals, and the hand-back to OVARDO.EXE.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tarben/tests/tarben_run.h"

namespace {

using namespace codes_test;

TEST_F(TarbenRun, ConvertsTo500RecordsAndHandsBack) {
    const std::string old = RecordFile(400);
    WriteBytes(officeDir_ / "CCODE.DAT", old);
    WriteBytes(officeDir_ / "CCODE.OLD", "an earlier backup\r\n");
    WriteBytes(officeDir_ / "CODECNV.FLG", "1");
    AddStandIn();

    RunResult run = RunTarben();
    EXPECT_EQ(run.output, kConsoleLine);
    // main returns 1 whenever StartProgram comes back, so a 0 shows that the hand-over took place.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Mark(), "started with 0 arguments\n");

    auto files = Snapshot(officeDir_);
    // The count also proves that CCODE.NEW, CCODE.PRV, CODECNV.JNL and the flag are gone; Snapshot
    // leaves the lock file out.
    ASSERT_EQ(files.size(), 3u) << "CCODE.DAT, CCODE.OLD and OVARDO.EXE, nothing else";
    const std::string& converted = files["CCODE.DAT"];
    // 500 records of 246 bytes.
    ASSERT_EQ(converted.size(), 123000u);
    // Both sides of each border are checked. Old record 150 moves up by the first run, 150 + 25 =
    // 175, and old 286 by both runs, 286 + 25 + 75 = 386; the last one, 399, ends at 499.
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
    // count adds nothing to the map, where [] would insert an empty entry and spoil the comparison
    // with files after the second run.
    EXPECT_EQ(files.count("CODECNV.FLG"), 0u);

    // Started again (say the flag could not be deleted), the converted
    // file and its backup stay as they are.
    RunResult again = RunTarben();
    // rfind from position 0 tests for a beginning: the message follows the console line.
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
    // The converted file takes the place of the old one under its spelling.
    ASSERT_EQ(files.count("ccode.dat"), 1u);
    // Exactly 500 records: the Ctrl-Z is not carried into the converted file, while CCODE.OLD
    // below keeps it with its 98,401 bytes.
    EXPECT_EQ(files["ccode.dat"].size(), 123000u);
    EXPECT_EQ(RecordAt(files["ccode.dat"], 386), OldRecord(286));
    // The backup is now spelled CCODE.OLD. As there are three files in all, the earlier Ccode.Old
    // is not left beside it.
    EXPECT_TRUE(files["CCODE.OLD"] == old);
    EXPECT_EQ(files.count("ovardo.exe"), 1u);
}

// One refused state of CCODE.DAT: when present is false no file is written and contents is unused.
// says is a part of the expected output, not the whole of it.
struct Refusal {
    const char* name;
    bool present;
    std::string contents;
    const char* says;
};

TEST_F(TarbenRun, RefusesWhatIsNotA400RecordFileAndChangesNothing) {
    std::string brokenEnd = RecordFile(400);
    // Byte 7 * 246 + 244 = 1966 is the CR of record 7; the size stays right, so a check of the
    // size alone would miss it.
    brokenEnd[7 * kRecord + 244] = ' ';  // record 7 without its CR
    std::string shifted = RecordFile(400);
    // Byte 1000 lies in record 4, which starts at 984. From there on each line end stands one byte
    // early: the CR of record 4 moves from 1228 to 1227.
    shifted.erase(1000, 1);
    shifted += ' ';  // right size, records out of step
    const Refusal cases[] = {
        // CCODE.OLD is there, as a conversion cut short between its renames
        // by an earlier version of this program leaves it: the message tells
        // what to do with it.
        {"no CCODE.DAT", false, "",
         "CCODE.DAT not found. The company codes were not converted.\nThere is a CCODE.OLD"},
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
        // Empties the directory, the lock file included, so that no case sees the files of the one
        // before.
        for (const auto& entry : fs::directory_iterator(officeDir_)) fs::remove(entry.path());
        if (c.present) WriteBytes(officeDir_ / "CCODE.DAT", c.contents);
        // A good backup and the flag are there in each case, so the snapshots would show a refusal
        // that touched either.
        WriteBytes(officeDir_ / "CCODE.OLD", RecordFile(400));
        WriteBytes(officeDir_ / "CODECNV.FLG", "");
        AddStandIn();
        const auto before = Snapshot(officeDir_);

        RunResult run = RunTarben();
        EXPECT_EQ(run.output.rfind(kConsoleLine, 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // A refusal is no failure of the hand-over: OVARDO.EXE is started all the same.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Mark(), "started with 0 arguments\n");
        EXPECT_TRUE(Snapshot(officeDir_) == before) << "a file was changed";
    }
}

// A pipe in place of CCODE.DAT is refused at once, not waited on for good.
TEST_F(TarbenRun, PipeInPlaceOfTheCodesFileIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((officeDir_ / "CCODE.DAT").c_str(), 0644), 0);
    WriteBytes(officeDir_ / "CCODE.OLD", RecordFile(400));
    WriteBytes(officeDir_ / "CODECNV.FLG", "");
    AddStandIn();

    RunResult run = RunTarben();
    // Checked first and fatally, because the output of a run that hung says nothing about the
    // refusal.
    ASSERT_FALSE(run.overdue) << "tarben waited on the pipe";
    EXPECT_NE(run.output.find("CCODE.DAT is not an ordinary file"), std::string::npos)
        << run.output;
    EXPECT_EQ(Mark(), "started with 0 arguments\n");
    // Files are checked one by one here, as Snapshot would try to read the pipe, and opening a
    // pipe for reading normally waits for a writer.
    EXPECT_TRUE(fs::is_fifo(officeDir_ / "CCODE.DAT"));
    EXPECT_TRUE(ReadBytes(officeDir_ / "CCODE.OLD") == RecordFile(400));
    EXPECT_TRUE(fs::exists(officeDir_ / "CODECNV.FLG"));
    // The four, and the session's lock file.
    EXPECT_EQ(std::distance(fs::directory_iterator(officeDir_), fs::directory_iterator()), 5);
}

TEST_F(TarbenRun, MissingOvardoIsReportedWithFailureStatus) {
    WriteBytes(officeDir_ / "CCODE.DAT", RecordFile(400));
    RunResult run = RunTarben();
    EXPECT_GT(run.status, 0) << "a failure status, and an exit rather than a crash";
    EXPECT_EQ(run.output, kConsoleLine + "\nOVARDO.EXE could not be started.\n");
    EXPECT_EQ(Mark(), "not started");
    // The conversion stands although the hand-over after it failed.
    EXPECT_EQ(ReadBytes(officeDir_ / "CCODE.DAT").size(), 123000u);
}

}  // namespace
