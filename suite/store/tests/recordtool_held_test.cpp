// recordtool dump as one held operation: it lists exactly what a walk of
// single operations lists and leaves the files as such a walk leaves them,
// and a workstation that writes while the dump holds the pair waits for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "suite/host/clock.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"
#include "suite/store/tests/damaged_pairs.h"
#include "suite/store/tools/json_line.h"
#include "tests/support/scratch.h"

namespace {

using damaged_pairs::PairVariant;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

constexpr int kHangLimitMs = 60000;

struct ToolRun {
    int status = -1;
    std::string out;
};

// Starts a program of the build (no shell) with its output in outFile (and
// outFile + ".err") and
// the given variables set (descriptors without close-on-exec, such as the
// test's pipes, stay open in it).
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outFile, const std::vector<std::string>& env = {}) {
    const std::string path = std::string(SUITE_BIN) + "/" + program;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) _exit(126);
        const int err = open((outFile + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

ToolRun Finish(pid_t pid, const std::string& outFile) {
    ToolRun run;
    int ws = 0;
    if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) run.status = WEXITSTATUS(ws);
    run.out = ReadBytes(outFile).value_or("");
    return run;
}

void WorkAs(const char* terminal) {
    Config.StationCode[0] = ' ';
    std::strcpy(Config.StationCode + 1, terminal);
    Config.DataPath[0] = '\0';
}

void SelectClientPair() {
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, "CLIENT");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
}

// The pair in the current directory walked one store operation at a time,
// as a workstation walks it, shown as dump --json shows it; *ended is
// true when the walk reached the end with every record read.
std::string WalkedOneAtATime(bool* ended) {
    WorkAs("99");
    SelectClientPair();
    *ended = false;
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus != kStoreOk) return "";
    std::string out;
    std::vector<char> buffer(1 << 20);
    SelectedSet.CurrentKey[0] = '\0';
    for (long count = 0; count < 1000000; ++count) {
        NextRecord();
        if (SelectedSet.StoreStatus == kStoreNotFound) {
            *ended = true;
            break;
        }
        if (SelectedSet.StoreStatus != kStoreOk) break;
        const std::string key = SelectedSet.CurrentKey;
        ReadRecord(buffer.data(), buffer.size());
        if (SelectedSet.StoreStatus != kStoreOk) break;
        out += "{\"key\": ";
        AppendJsonString(&out, key);
        out += ", \"text\": ";
        AppendJsonString(&out, std::string_view(buffer.data()));
        out += "}\n";
    }
    return out;
}

class RecordToolHeldTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }

    // The pair bytes in their own directory beside DB.LOK.
    std::string PlacePair(const std::string& name, const std::string& index,
                          const std::string& data) {
        const std::string dir = dir_ / name;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(WriteBytes(dir + "/DB.LOK", "") && WriteBytes(dir + "/CLIENT.DB1", index) &&
                    WriteBytes(dir + "/CLIENT.DB2", data));
        return dir;
    }

    // A sample office's client pair: its index and data bytes.
    void SamplePair(const char* clients, const char* seed, std::string* index, std::string* data) {
        const std::string office = dir_ / (std::string("office") + clients);
        ToolRun made =
            Finish(StartProgram("sampleoffice", {office, "--clients", clients, "--seed", seed},
                                dir_ / "made.out"),
                   dir_ / "made.out");
        ASSERT_EQ(made.status, 0) << made.out;
        *index = ReadBytes(office + "/CLIENT.DB1").value_or("");
        *data = ReadBytes(office + "/CLIENT.DB2").value_or("");
        ASSERT_GT(index->size(), 1536u);
    }

    ScratchDir dir_;
};

// Sample pairs, the forms the programs leave (among them an entry the walk
// mends) and damaged pairs: the held dump lists the same records, fails
// where the single operations fail, and leaves the same bytes behind.
TEST_F(RecordToolHeldTest, DumpListsWhatSingleOperationsList) {
    struct Office {
        const char* clients;
        const char* seed;
    } offices[] = {{"300", "2"}, {"3000", "5"}};
    for (const Office& o : offices) {
        std::string index, data;
        SamplePair(o.clients, o.seed, &index, &data);
        std::vector<PairVariant> variants{{"as made", index, data}};
        for (const PairVariant& v : damaged_pairs::BenignVariants(index, data))
            variants.push_back(v);
        for (const PairVariant& v : damaged_pairs::DamagedVariants(index, data))
            variants.push_back(v);
        for (const PairVariant& v : variants) {
            SCOPED_TRACE(std::string(o.clients) + " clients: " + v.name);
            const std::string held = PlacePair("held", v.index, v.data);
            const std::string single = PlacePair("single", v.index, v.data);
            const ToolRun dump = Finish(
                StartProgram("recordtool", {"dump", "--json", held + "/CLIENT"}, dir_ / "dump.out"),
                dir_ / "dump.out");
            bool ended = false;
            std::string walked;
            {
                testsupport::CurrentDir cwd(single);
                walked = WalkedOneAtATime(&ended);
            }
            EXPECT_EQ(dump.status, ended ? 0 : 1);
            EXPECT_EQ(dump.out, walked);
            EXPECT_EQ(ReadBytes(held + "/CLIENT.DB1"), ReadBytes(single + "/CLIENT.DB1"));
            EXPECT_EQ(ReadBytes(held + "/CLIENT.DB2"), ReadBytes(single + "/CLIENT.DB2"));
        }
    }
}

// A clock whose first pause (the store pauses only between lock requests
// another holder refused) says so through a pipe.
class RefusalSignal : public host::ClockSource {
  public:
    explicit RefusalSignal(int fd) : fd_(fd), real_(host::Clock()) {}
    host::DateTime Now() override { return real_.Now(); }
    uint32_t Ticks() override { return real_.Ticks(); }
    long FreeMemory() override { return real_.FreeMemory(); }
    void Pause(int milliseconds) override {
        const char refused = 'w';
        if (fd_ >= 0 && write(fd_, &refused, 1) != 1) _exit(3);
        fd_ = -1;
        usleep(static_cast<useconds_t>(milliseconds) * 1000);
    }

  private:
    int fd_;
    host::ClockSource& real_;
};

char ReadByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kHangLimitMs) != 1) return 0;
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
}

bool ByteWaiting(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

constexpr char kProbeKey[] = "PROBE\tW\t001";

// Another workstation's add of one client, made while the dump is held at
// its first read of the data file (inside its walk): the add is refused the
// lock, cannot finish while the dump holds the pair, and completes once the
// dump goes on; the dump lists the pair as it was before the add.
TEST_F(RecordToolHeldTest, AnotherWorkstationsAddWaitsForTheDump) {
    std::string index, data;
    SamplePair("300", "2", &index, &data);
    const std::string dir = PlacePair("office", index, data);
    bool ended = false;
    std::string before;
    {
        testsupport::CurrentDir cwd(dir);
        before = WalkedOneAtATime(&ended);
    }
    ASSERT_TRUE(ended);
    ASSERT_EQ(ReadBytes(dir + "/CLIENT.DB1"), index) << "the walk changed the pair";

    int tell[2], go[2], probeTell[2];
    ASSERT_EQ(pipe(tell), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(probeTell), 0);
    const pid_t dump = StartProgram(
        "recordtool", {"dump", "--json", dir + "/CLIENT"}, dir_ / "dump.out",
        {std::string("LD_PRELOAD=") + PAUSE_AT_READ, "PAUSE_AT_FILE=CLIENT.DB2",
         "PAUSE_TELL_FD=" + std::to_string(tell[1]), "PAUSE_GO_FD=" + std::to_string(go[0]),
         "ASAN_OPTIONS=verify_asan_link_order=0"});
    close(tell[1]);
    close(go[0]);
    ASSERT_EQ(ReadByte(tell[0]), 'p') << "the dump never read the data file";

    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        close(probeTell[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        WorkAs("29");
        SelectClientPair();
        RefusalSignal clock(probeTell[1]);
        host::SetClockSource(&clock);
        OpenRecordSet(0);
        if (SelectedSet.StoreStatus != kStoreOk) _exit(2);
        std::strcpy(SelectedSet.CurrentKey, kProbeKey);
        AddRecord("PROBE TEXT");
        const char status = static_cast<char>('0' + SelectedSet.StoreStatus);
        CloseRecordSet();
        if (write(probeTell[1], &status, 1) != 1) _exit(3);
        _exit(0);
    }
    close(probeTell[1]);
    EXPECT_EQ(ReadByte(probeTell[0]), 'w') << "the add was not refused the lock";
    EXPECT_FALSE(ByteWaiting(probeTell[0])) << "the add finished while the dump held the pair";
    const char goOn = 'g';
    ASSERT_EQ(write(go[1], &goOn, 1), 1);
    close(go[1]);
    EXPECT_EQ(ReadByte(probeTell[0]), '0') << "the add did not complete";
    int ws = 0;
    EXPECT_EQ(waitpid(probe, &ws, 0), probe);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    const ToolRun listed = Finish(dump, dir_ / "dump.out");
    close(tell[0]);
    close(probeTell[0]);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, before);

    testsupport::CurrentDir cwd(dir);
    const std::string after = WalkedOneAtATime(&ended);
    EXPECT_NE(after.find("{\"key\": \"PROBE\\tW\\t001\", \"text\": \"PROBE TEXT\"}"),
              std::string::npos);
}

}  // namespace
