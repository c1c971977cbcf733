// The real klendo program on damaged client pairs and on the forms the
// suite's programs write themselves: every damaged variant is refused with
// a message, the office byte for byte as it was (a bad space-run code is
// found by the pass's own reading, after which the pair is checked whole);
// every benign form is reorganised. Also files that are not plain files (a
// FIFO) in the place of the client pair or the configuration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/sample/sample_office.h"
#include "klendo/tests/client_fixture.h"
#include "klendo/tests/office_run.h"
#include "suite/store/tests/damaged_pairs.h"

namespace {

using e2e::ScreenShows;

using e2e::Office;

// A pair of a few dozen sample clients: several chains, records of one
// and of several data blocks.
void WriteSampleOffice(const Office& office) {
    SampleOptions options;
    options.clients = 40;
    std::vector<fixture::Record> records;
    for (const auto& r : MakeSampleClients(options, SampleDate{20, 12, 2026}))
        records.push_back({r.key, {r.text}});
    office.WritePair("CLIENT", records);
}

// A run that hangs on a file would never end: it is ended by an alarm that
// the exec keeps.
void Deadline() {
    alarm(30);
}

TEST(KlendoDamage, EveryDamagedVariantIsRefusedBeforeAnythingChanges) {
    Office reference;
    WriteSampleOffice(reference);
    const auto variants = damaged_pairs::DamagedVariants(reference.Bytes("CLIENT.DB1"),
                                                         reference.Bytes("CLIENT.DB2"));
    ASSERT_GE(variants.size(), 20u);
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        Office office;
        office.Put("CLIENT.DB1", v.index);
        office.Put("CLIENT.DB2", v.data);
        office.Put("DELETED.TXT", "an earlier run's log\r\n");
        const auto before = office.Snapshot();
        const auto run = e2e::RunHeadless(office, "YNNz", Deadline);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(office.Started(), "OVARDO.EXE, 0 arguments\n");
        const bool damaged = ScreenShows(run.screen, "CLIENT.DB1 / CLIENT.DB2 is damaged:");
        const bool unopened = ScreenShows(run.screen, "CLIENT.DB2 cannot be");
        EXPECT_TRUE(damaged || unopened) << run.screen;
        if (damaged) {
            EXPECT_TRUE(ScreenShows(run.screen, "Run recordtool check on it"));
        }
        EXPECT_TRUE(office.Snapshot() == before);
    }
}

// A space-run code without its digits in a record the pass reads, and in
// the record it passes over: either way the run refuses the pair with the
// whole check's message for that code, and nothing of the office changes
// (the new pair and the log the pass had begun are gone).
TEST(KlendoDamage, ABadCodeIsRefusedWithTheChecksMessageWhereverItIs) {
    SampleOptions options;
    options.clients = 40;
    std::vector<fixture::Record> records;
    for (const auto& r : MakeSampleClients(options, SampleDate{20, 12, 2026}))
        records.push_back({r.key, {r.text}});
    // The sample office holds the record the pass passes over.
    ASSERT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const fixture::Record& r) { return r.key == kSkippedKey; }));
    Office reference;
    reference.WritePair("CLIENT", records);
    const std::string index = reference.Bytes("CLIENT.DB1");
    const std::string data = reference.Bytes("CLIENT.DB2");
    const damaged_pairs::PairLayout layout(index, data);
    const auto firstBlockOf = [&](const std::string& key) {
        for (const auto& chain : layout.chains)
            for (const auto& entry : chain.entries)
                if (entry.live && entry.key == key) return entry.dataBlock;
        return 0u;
    };
    for (const std::string& key : {records[records.size() / 2].key, std::string(kSkippedKey)}) {
        SCOPED_TRACE(key);
        const unsigned block = firstBlockOf(key);
        ASSERT_NE(block, 0u);
        // The record's first code loses its first digit.
        std::string damaged = data;
        const std::size_t start = (block - 1) * damaged_pairs::kBlock;
        const std::size_t code = damaged.find(static_cast<char>(kSpaceRunCode), start);
        ASSERT_LT(code + 3, start + damaged_pairs::kPayload);
        damaged[code + 1] = 'Q';
        Office office;
        office.Put("CLIENT.DB1", index);
        office.Put("CLIENT.DB2", damaged);
        office.Put("DELETED.TXT", "an earlier run's log\r\n");
        const auto before = office.Snapshot();
        const auto run = e2e::RunHeadless(office, "YNNz", Deadline);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(office.Started(), "OVARDO.EXE, 0 arguments\n");
        EXPECT_TRUE(ScreenShows(run.screen, "CLIENT.DB1 / CLIENT.DB2 is damaged:")) << run.screen;
        EXPECT_TRUE(ScreenShows(run.screen, "space-run code")) << run.screen;
        EXPECT_TRUE(office.Snapshot() == before);
    }
}

TEST(KlendoDamage, TheFormsTheSuiteWritesAreReorganised) {
    Office reference;
    WriteSampleOffice(reference);
    const auto variants =
        damaged_pairs::BenignVariants(reference.Bytes("CLIENT.DB1"), reference.Bytes("CLIENT.DB2"));
    ASSERT_GE(variants.size(), 3u);
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        Office office;
        office.Put("CLIENT.DB1", v.index);
        office.Put("CLIENT.DB2", v.data);
        const auto run = e2e::RunHeadless(office, "YNNN", Deadline);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(office.Started(), "OVARDO.EXE, 0 arguments\n") << run.screen;
        // The pair before the run is the backup pair, byte for byte.
        EXPECT_TRUE(office.Bytes("CLIENT.BK1") == v.index);
        EXPECT_TRUE(office.Bytes("CLIENT.BK2") == v.data);
        EXPECT_TRUE(office.Has("DB.DAT"));
    }
}

TEST(KlendoDamage, AFileThatIsNotAPlainFileIsRefusedAtOnce) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"CLIENT.DB2", "CLIENT.DB2: not a plain file (a FIFO or device)."},
        {"CLIENT.DB1", "CLIENT.DB1: not a plain file (a FIFO or device)."},
        {"CCONF.DAT", "/CCONF.DAT: not a plain file (a"},
        {"UDETS.DAT", "/UDETS.DAT: not a plain file (a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Office office;
        WriteSampleOffice(office);
        std::remove(office.Path(c.name).c_str());
        ASSERT_EQ(mkfifo(office.Path(c.name).c_str(), 0600), 0);
        const auto run = e2e::RunHeadless(office, "YNNz", Deadline);
        EXPECT_EQ(run.status, 0);  // not ended by the alarm
        EXPECT_TRUE(ScreenShows(run.screen, c.shown)) << run.screen;
        EXPECT_EQ(office.Started(), "OVARDO.EXE, 0 arguments\n");
        EXPECT_FALSE(office.Has("DELETED.TMP"));
        EXPECT_FALSE(office.Has("CTEMP.DB1"));
    }
}

}  // namespace
