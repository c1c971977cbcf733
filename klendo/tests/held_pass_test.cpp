// The held pass: the reorganisation that holds both sets from its first
// operation to the end of the rotation makes exactly the files the pass
// that opens, locks and closes around every operation makes; and whatever
// way a run ends, the program it hands over to inherits no descriptor of
// the office's files (so no handle or lock of the pair outlives the run).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "klendo/klendo.h"
#include "klendo/sample/sample_office.h"
#include "klendo/tests/client_fixture.h"
#include "klendo/tests/office_run.h"
#include "klendo/tests/run_fixture.h"
#include "suite/host/settings.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::vector<fixture::Record> SampleClients(int clients, uint64_t seed) {
    SampleOptions options;
    options.clients = clients;
    options.seed = seed;
    std::vector<fixture::Record> records;
    for (const auto& r : MakeSampleClients(options, SampleDate{20, 12, 2026}))
        records.push_back({r.key, {r.text}});
    return records;
}

class HeldPassTest : public ReorganisationTest {
  protected:
    // Every file of the office after a whole run (the pass, the rotation,
    // DB.DAT) in the given way, on the given terminal.
    std::map<std::string, std::string> Run(const std::vector<fixture::Record>& clients,
                                           const char* terminal, const char* pass, char options) {
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
        std::memcpy(Config.StationCode + 1, terminal, 2);
        EXPECT_TRUE(testsupport::WriteBytes(Path("DB.LOK"), ""));
        WritePair("CLIENT", clients);
        testsupport::EnvVar setting("SUITE_KLENDO_PASS", pass);
        host::ReloadSettings();
        ResetRunState();
        ResetRecordSet();
        DeleteOldQuotations = DeleteAddressOnly = options;
        const int fault = ReorganiseDatabase();
        EXPECT_EQ(fault, kRunOk);
        EXPECT_EQ(WriteCounterFile(), 0);
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            files[e.path().filename().string()] = Bytes(e.path().filename().string());
        files["(counts)"] = std::to_string(InputCount) + " " + std::to_string(OutputCount) + " " +
                            std::to_string(DeletedCount) + " " + std::to_string(AddedCount);
        host::ReloadSettings();
        return files;
    }
};

std::vector<fixture::Record> FullOffice() {
    std::vector<fixture::Record> records;
    for (const auto& r : MakeFullSampleClients(1, SampleDate{20, 12, 2026}))
        records.push_back({r.key, {r.text}});
    return records;
}

TEST_F(HeldPassTest, MakesExactlyWhatThePassPerOperationMakes) {
    const struct {
        const char* name;
        std::vector<fixture::Record> clients;
        char options;
        std::vector<const char*> terminals;
    } offices[] = {
        {"the fixture, options Y", fixture::Input().records(), 'Y', {"00", "11"}},
        {"the fixture, options N", fixture::Input().records(), 'N', {"00", "11"}},
        {"400 sample clients", SampleClients(400, 1), 'Y', {"00", "11"}},
        {"1,500 sample clients", SampleClients(1500, 7), 'N', {"00", "11"}},
        {"the full office", FullOffice(), 'Y', {"11"}},
    };
    for (const auto& office : offices) {
        for (const char* terminal : office.terminals) {
            SCOPED_TRACE(std::string(office.name) + " on terminal " + terminal);
            const auto perOperation =
                Run(office.clients, terminal, "per-operation", office.options);
            const auto held = Run(office.clients, terminal, nullptr, office.options);
            ASSERT_EQ(held.size(), perOperation.size());
            EXPECT_TRUE(held.count("CLIENT.BK1") && held.count("CLIENT.BKR"));
            for (const auto& [name, bytes] : perOperation) {
                const auto it = held.find(name);
                ASSERT_NE(it, held.end()) << name;
                EXPECT_TRUE(it->second == bytes) << name << " differs";
            }
        }
    }
}

// The stand-in for OVARDO.EXE writes down every descriptor it was started
// with; none may name a file of the office but the script the shell reads.
class HandOver {
  public:
    explicit HandOver(const e2e::Office& office) : office_(office) {
        office.Put("OVARDO.EXE",
                   "#!/bin/sh\nls -l /proc/$$/fd/ > '" + office.Outside("fds.txt") + "'\n");
        fs::permissions(office.Path("OVARDO.EXE"), fs::perms::owner_all);
    }
    bool Started() const { return testsupport::Exists(office_.Outside("fds.txt")); }
    // The lines of the descriptor list that lead into the office.
    std::string OfficeDescriptors() const {
        const std::string list = testsupport::ReadBytes(office_.Outside("fds.txt")).value_or("");
        std::string found;
        for (std::size_t at = 0; at < list.size();) {
            std::size_t end = list.find('\n', at);
            if (end == std::string::npos) end = list.size();
            const std::string line = list.substr(at, end - at);
            if (line.find(office_.Dir()) != std::string::npos &&
                line.find(office_.Path("OVARDO.EXE")) == std::string::npos)
                found += line + "\n";
            at = end + 1;
        }
        return found;
    }

  private:
    const e2e::Office& office_;
};

TEST(HeldPassHandOver, NoDescriptorOfTheOfficePassesToTheNextProgram) {
    const auto limitFiles = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const struct {
        const char* name;
        const char* terminal;
        bool damaged;
        bool limited;
        bool reorganised;
    } cases[] = {
        {"a whole run on terminal 11", "11", false, false, true},
        {"a whole run on terminal 00", "00", false, false, true},
        {"a write of the new pair failing part way through the pass", "11", false, true, false},
        {"a damaged client pair refused", "11", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Office office;
        office.Configure(c.terminal, 4);
        const HandOver handOver(office);
        office.WritePair("CLIENT", SampleClients(300, 3));
        if (c.damaged) {
            std::string data = office.Bytes("CLIENT.DB2");
            data.resize(data.size() / 2);
            office.Put("CLIENT.DB2", data);
        }
        const std::string before = office.Bytes("CLIENT.DB1") + office.Bytes("CLIENT.DB2");
        // Confirm, options N, then a key for the printout question or the
        // failure box.
        const auto run = e2e::RunHeadless(office, "YNNN",
                                          c.limited ? std::function<void()>(limitFiles) : nullptr);
        EXPECT_EQ(run.status, 0) << run.screen;
        ASSERT_TRUE(handOver.Started()) << run.screen;
        EXPECT_EQ(handOver.OfficeDescriptors(), "");
        EXPECT_EQ(office.Has("CLIENT.BK1"), c.reorganised);
        if (!c.reorganised) {
            EXPECT_TRUE(office.Bytes("CLIENT.DB1") + office.Bytes("CLIENT.DB2") == before);
        }
        EXPECT_FALSE(office.Has("CTEMP.DB1"));
    }
}

}  // namespace
