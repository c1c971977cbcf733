// The real klendo program when things go wrong, on the headless console:
// programs that cannot be started, a client pair that cannot be opened, a
// write that fails (file size limit), a disk too full for a copy, the
// process killed during the rotation, and a later run finding what a
// stopped rotation left.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "klendo/sample/sample_office.h"
#include "klendo/tests/client_fixture.h"
#include "klendo/tests/office_run.h"

namespace {

using e2e::ScreenShows;
using fixture::SmallOffice;
using fixture::SmallOfficeReorganised;

using e2e::FileSet;
using e2e::Office;

// Keys: confirm, both options N.
constexpr char kConfirmNoOptions[] = "YNN";

TEST(KlendoFailure, AProgramThatCannotBeStartedEndsKlendoWithAFailureStatus) {
    const struct {
        const char* terminal;
        const char* missing;
        const char* keys;
        bool reorganised;
    } cases[] = {
        {"22", "OVARDO.EXE", "xz", false},    // after the refusal
        {"00", "LOFTEN.EXE", "nz", false},    // after the declined confirmation
        {"00", "OVARDO.EXE", "YNNNz", true},  // at the end of a run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        Office office;
        office.Configure(c.terminal, 4);
        office.WritePair("CLIENT", SmallOffice());
        std::remove(office.Path(c.missing).c_str());
        const auto before = office.Snapshot();
        const auto run = e2e::RunHeadless(office, c.keys);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(ScreenShows(run.screen, std::string(c.missing) + " could not be started."))
            << run.screen;
        EXPECT_EQ(office.Started(), "");
        if (c.reorganised) {
            EXPECT_EQ(office.ReadPair("CLIENT").size(), 3u);
        } else {
            EXPECT_TRUE(office.Snapshot() == before);
        }
    }
}

TEST(KlendoFailure, AClientPairThatCannotBeOpenedIsReportedAndNothingChanges) {
    const struct {
        const char* what;
        void (*spoil)(const Office&);
    } cases[] = {
        {"no pair",
         [](const Office& o) {
             std::remove(o.Path("CLIENT.DB1").c_str());
             std::remove(o.Path("CLIENT.DB2").c_str());
         }},
        {"no data file", [](const Office& o) { std::remove(o.Path("CLIENT.DB2").c_str()); }},
        {"data file unreadable",
         [](const Office& o) {
             std::remove(o.Path("CLIENT.DB2").c_str());
             e2e::fs::create_directory(o.Path("CLIENT.DB2"));
         }},
        {"index file cut short",
         [](const Office& o) { o.Put("CLIENT.DB1", o.Bytes("CLIENT.DB1").substr(0, 700)); }},
        {"terminal 11 without DB.LOK",
         [](const Office& o) {
             o.Configure("11", 4);
             std::remove(o.Path("DB.LOK").c_str());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Office office;
        office.WritePair("CLIENT", SmallOffice());
        c.spoil(office);
        const auto before = office.Snapshot();
        const auto shown = e2e::RunHeadless(office, kConfirmNoOptions);
        EXPECT_EQ(shown.status, 124) << shown.errors;  // waiting at the message
        EXPECT_TRUE(
            ScreenShows(shown.screen, "The client database CLIENT.DB1 / CLIENT.DB2 cannot be"))
            << shown.screen;
        EXPECT_TRUE(ScreenShows(shown.screen, "is locked. Nothing has been changed."));
        const auto run = e2e::RunHeadless(office, std::string(kConfirmNoOptions) + "z");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(office.Started(), "OVARDO.EXE, 0 arguments\n");
        EXPECT_TRUE(office.Snapshot() == before);
    }
}

// A client pair of a few hundred clients (about 200 KB).
void WriteLargerOffice(const Office& office) {
    SampleOptions options;
    options.clients = 300;
    std::vector<fixture::Record> records;
    for (const auto& r : MakeSampleClients(options, SampleDate{20, 12, 2026}))
        records.push_back({r.key, {r.text}});
    office.WritePair("CLIENT", records);
}

TEST(KlendoFailure, AWriteThatFailsLeavesTheClientPairExactlyAsItWas) {
    Office office;
    WriteLargerOffice(office);
    ASSERT_GT(office.Bytes("CLIENT.DB2").size(), 100000u);
    const std::string index = office.Bytes("CLIENT.DB1");
    const std::string data = office.Bytes("CLIENT.DB2");
    // No file of the run may grow past 64 KB; the refused write is
    // reported, not fatal.
    const auto limit = [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const auto shown = e2e::RunHeadless(office, "YYY", limit);
    EXPECT_EQ(shown.status, 124);
    EXPECT_TRUE(
        ScreenShows(shown.screen, "The new copy CTEMP.DB1 / CTEMP.DB2 could not be created"))
        << shown.screen;
    EXPECT_TRUE(ScreenShows(shown.screen, "The client database has not been changed."));
    EXPECT_TRUE(office.Bytes("CLIENT.DB1") == index);
    EXPECT_TRUE(office.Bytes("CLIENT.DB2") == data);
    EXPECT_FALSE(office.Has("CTEMP.DB1"));
    EXPECT_FALSE(office.Has("CTEMP.DB2"));
    EXPECT_FALSE(office.Has("DB.DAT"));
    EXPECT_EQ(office.Bytes("DELETED.TXT").find("No. deleted records"), std::string::npos);
}

// A tmpfs of the given size over the office directory; unmounted at the
// end. Needs the right to mount.
class SmallDisk {
  public:
    SmallDisk(const std::string& dir, const char* size) : dir_(dir) {
        const std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount(dir_.c_str());
    }
    bool mounted() const { return mounted_; }

  private:
    std::string dir_;
    bool mounted_;
};

TEST(KlendoFailure, ADiskWithoutRoomForACopyIsReportedBeforeAnythingChanges) {
    Office office;
    SmallDisk disk(office.Dir(), "320k");
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    office.Configure("00", 4);
    office.Put("UDETS.DAT", "Test Insurance Brokers Ltd\r\n");
    office.StandIn("OVARDO.EXE");
    office.StandIn("LOFTEN.EXE");
    WriteLargerOffice(office);
    const auto before = office.Snapshot();
    const auto shown = e2e::RunHeadless(office, kConfirmNoOptions);
    EXPECT_EQ(shown.status, 124);
    EXPECT_TRUE(ScreenShows(shown.screen, "There is not enough free disk space for the new copy"))
        << shown.screen;
    EXPECT_TRUE(office.Snapshot() == before);
}

TEST(KlendoFailure, KilledAtEachStepOfTheRotationTheNextRunFinishesOrTakesItBack) {
    // The process is killed by SIGKILL at the start of the chosen file
    // operation, by a harness preloaded from outside the program (and so
    // into its guardian too, which is killed as well when it comes to the
    // same operation: both processes gone, as in a power cut).
    const auto fresh = Office::PairBytes(SmallOfficeReorganised());
    Office reference;
    reference.WritePair("CLIENT", SmallOffice());
    const std::string oldIndex = reference.Bytes("CLIENT.DB1");
    const std::string oldData = reference.Bytes("CLIENT.DB2");
    const std::string earlierLog = "an earlier run's log\r\n";
    // The counters a whole run writes with the new pair.
    Office whole;
    whole.WritePair("CLIENT", SmallOffice());
    ASSERT_EQ(e2e::RunHeadless(whole, "YNNN").status, 0);
    const std::string counters = whole.Bytes("DB.DAT");
    const struct {
        const char* op;
        const char* file;
        bool journalled;  // the journal was in place: the rotation is finished
    } cases[] = {
        {"create", "CTEMP.DAT", false},  // the new counters being written
        {"write", "CTEMP.BK1", false},   // the backup copies being made
        {"write", "CTEMP.BK2", false},
        {"rename", "CLIENT.JNT", false},  // the journal's draft taking its name
        {"rename", "CTEMP.BK1", true},    // the copies becoming the backup pair
        {"rename", "CTEMP.BK2", true},
        {"write", "CLIENT.DB1", true},     // the new bytes over the client files
        {"truncate", "CLIENT.DB1", true},  // ... the index written, not yet cut
        {"write", "CLIENT.DB2", true},
        {"truncate", "CLIENT.DB2", true},
        {"rename", "DELETED.TMP", true},
        {"rename", "CTEMP.DAT", true},
        {"unlink", "CTEMP.DB1", true},
        {"unlink", "CTEMP.DB2", true},
        {"rename", "CLIENT.JNL", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("killed at ") + c.op + " " + c.file);
        Office office;
        office.WritePair("CLIENT", SmallOffice());
        office.Put("DELETED.TXT", earlierLog);
        const auto killed = e2e::RunHeadless(office, "YNNN", [&] {
            setenv("LD_PRELOAD", KILL_AT_FILE_OP, 1);
            setenv("KILL_AT_OP", c.op, 1);
            setenv("KILL_AT_FILE", c.file, 1);
        });
        EXPECT_NE(killed.status, 0);  // killed
        EXPECT_EQ(office.Started(), "");

        // The next run finishes what was left before anything else, even
        // when its confirmation is then declined (z answers its message if
        // it shows one, else declines).
        const auto again = e2e::RunHeadless(office, "zn");
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(office.Started(), "LOFTEN.EXE, 0 arguments\n");
        EXPECT_FALSE(office.Has("CLIENT.JNL"));
        EXPECT_FALSE(office.Has("CLIENT.JNT"));
        // Before the journal the new pair is only a leftover copy, which the
        // next reorganisation deletes.
        EXPECT_EQ(office.Has("CTEMP.DB1"), !c.journalled);
        EXPECT_EQ(office.Has("CTEMP.DB2"), !c.journalled);
        EXPECT_EQ(office.Has("DELETED.TMP"), !c.journalled);
        if (c.journalled) {
            EXPECT_TRUE(office.Bytes("CLIENT.DB1") == fresh.first);
            EXPECT_TRUE(office.Bytes("CLIENT.DB2") == fresh.second);
            EXPECT_TRUE(office.Bytes("CLIENT.BK1") == oldIndex);
            EXPECT_TRUE(office.Bytes("CLIENT.BK2") == oldData);
            EXPECT_EQ(office.Bytes("DELETED.TXT"),
                      "BROWN_B_001  -  Client\r\nNo. deleted records = 1\r\n");
            EXPECT_EQ(office.Bytes("DB.DAT"), counters);
        } else {
            EXPECT_TRUE(office.Bytes("CLIENT.DB1") == oldIndex);
            EXPECT_TRUE(office.Bytes("CLIENT.DB2") == oldData);
            // The backup copies were made under their own names: no backup
            // pair (this office had none) until the journal is there.
            EXPECT_FALSE(office.Has("CLIENT.BK1"));
            EXPECT_FALSE(office.Has("CLIENT.BK2"));
            EXPECT_FALSE(office.Has("DB.DAT"));
            EXPECT_EQ(office.Bytes("DELETED.TXT"), earlierLog);
        }
    }
}

// Without a journal nothing guesses: a client pair with a file missing is
// reported and every file stays as it is, whatever else lies beside it.
TEST(KlendoFailure, AMissingClientFileWithoutAJournalIsReportedAndNothingChanges) {
    const auto fresh = Office::PairBytes(SmallOfficeReorganised());
    const std::string log = "BROWN_B_001  -  Client\r\nNo. deleted records = 1\r\n";
    const struct {
        const char* state;
        FileSet files;
    } cases[] = {
        {"index missing",
         {{"CLIENT.DB2", "old data"}, {"CTEMP.DB1", fresh.first}, {"CTEMP.DB2", fresh.second}}},
        {"both missing", {{"CTEMP.DB1", fresh.first}, {"CTEMP.DB2", fresh.second}}},
        {"data missing", {{"CLIENT.DB1", fresh.first}, {"CTEMP.DB2", fresh.second}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Office office;
        for (const auto& [name, bytes] : c.files) office.Put(name, bytes);
        office.Put("DELETED.TXT", log);
        const auto before = office.Snapshot();
        const auto shown = e2e::RunHeadless(office, kConfirmNoOptions);
        EXPECT_EQ(shown.status, 124) << shown.errors;
        EXPECT_TRUE(
            ScreenShows(shown.screen, "The client database CLIENT.DB1 / CLIENT.DB2 cannot be"))
            << shown.screen;
        EXPECT_TRUE(ScreenShows(shown.screen, "No such file or directory"));
        EXPECT_TRUE(office.Snapshot() == before);
    }
}

}  // namespace

namespace {

// A configuration KLENDO cannot use is named with its path and what to do;
// the main-computer refusal is kept for a terminal number that is another
// workstation's.
TEST(KlendoFailure, AConfigurationThatCannotBeUsedIsNamedWithItsPath) {
    const auto conf = [](const char* station, const char* dataPath) {
        std::string text =
            std::string("Test office\r\n4\r\n") + station + ",\r\n" + dataPath + ",\r\n";
        for (int i = 5; i <= 10; ++i) text += ",\r\n";
        return text + "TEST,\r\n";
    };
    const struct {
        const char* what;
        std::string ccon;  // empty: no CCONF.DAT
        std::vector<std::string> shown;
    } cases[] = {
        {"no configuration",
         "",
         {"/CCONF.DAT: No such file or", "KLENDO reads its configuration CCONF.DAT"}},
        {"no terminal number",
         conf("N", ""),
         {"/CCONF.DAT.", "CCONF.DAT gives no terminal number"}},
        {"a data directory that is not there",
         conf("N00", "NODATA\\"),
         {"The data directory NODATA\\", "/NODATA/: No such file or"}},
        {"a data directory on a drive without a mapping",
         conf("N00", "Q:\\DATA\\"),
         {"The data directory Q:\\DATA\\ (its drive has no mapping)",
          "its drive has no host directory (set"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Office office;
        office.WritePair("CLIENT", SmallOffice());
        if (c.ccon.empty()) {
            std::remove(office.Path("CCONF.DAT").c_str());
        } else {
            office.Put("CCONF.DAT", c.ccon);
        }
        const auto before = office.Snapshot();
        const auto run = e2e::RunHeadless(office, "Yz");
        EXPECT_EQ(run.status, 0);
        for (const auto& text : c.shown) EXPECT_TRUE(ScreenShows(run.screen, text)) << run.screen;
        EXPECT_TRUE(ScreenShows(run.screen, "Nothing has been changed."));
        EXPECT_FALSE(ScreenShows(run.screen, "ONLY be run from the Main Computer"));
        EXPECT_EQ(office.Started(), "OVARDO.EXE, 0 arguments\n");
        EXPECT_TRUE(office.Snapshot() == before);
    }
}

}  // namespace
