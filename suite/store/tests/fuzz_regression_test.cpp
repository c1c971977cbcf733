// Damaged pairs: the operations of the fuzz harness on hand-made damage,
// on the fuzz seeds and on every input the fuzzer has found (each must now
// run clean: no crash, no endless walk, no damage to a sound pair).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "suite/runtime/config.h"
#include "suite/store/check.h"
#include "suite/store/fuzz/fuzz_pair.h"
#include "suite/store/fuzz/fuzz_seeds.h"
#include "suite/store/store.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::CurrentDir;
using testsupport::ReadBytes;
using testsupport::ScratchDir;

// Every kind of operation once, keyed ones on the damaged chain's slot.
const std::string kAllOps =
    ScriptOp(kFuzzWalk) + ScriptOp(kFuzzFirst) + ScriptOp(kFuzzNext) + ScriptOp(kFuzzNext) +
    ScriptOp(kFuzzPrevious) + ScriptOp(kFuzzRead) + ScriptByte(250) + ScriptOp(kFuzzRead) +
    ScriptByte(0) + ScriptOp(kFuzzAdd) + ScriptKey("ABNEW") + ScriptByte(120) +
    ScriptOp(kFuzzReplace) + ScriptKey("ABC") + ScriptByte(200) + ScriptOp(kFuzzDelete) +
    ScriptKey("ABD") + ScriptOp(kFuzzWalkBack) + ScriptOp(kFuzzKeepOpen) + ScriptByte(1) +
    ScriptOp(kFuzzNext) + ScriptOp(kFuzzKeepOpen) + ScriptByte(0) + ScriptOp(kFuzzReopen) +
    ScriptOp(kFuzzWalk) + ScriptOp(kFuzzCheck);

void Put16(std::string& file, std::size_t at, uint16_t value) {
    if (file.size() < at + 2) file.resize(at + 2, '\0');
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>(value >> 8);
}

class DamagedPairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        SelectGood();
        ASSERT_EQ(CreateRecordFiles(), 0);
        OpenRecordSet(0);
        // Keys of one slot (AB): a chain of three index blocks, and texts
        // of one and of three data blocks.
        for (int i = 0; i < 30; ++i) {
            std::string key = "AB" + std::string(1, char('C' + i % 20)) + std::to_string(i);
            std::strcpy(SelectedSet.CurrentKey, key.c_str());
            AddRecord(i == 0 ? std::string(300, 'x').c_str() : "short");
        }
        std::strcpy(SelectedSet.CurrentKey, "ZZZ");
        AddRecord("another slot");
        CloseRecordSet();
        index_ = *ReadBytes(scratch_ / "GOOD.DB1");
        data_ = *ReadBytes(scratch_ / "GOOD.DB2");
        ASSERT_GT(index_.size(), 1536u + 2 * 128u);
        abBlock_ = static_cast<uint8_t>(index_[2 * SlotOfKey("AB")]) |
                   static_cast<uint8_t>(index_[2 * SlotOfKey("AB") + 1]) << 8;
        ASSERT_GE(abBlock_, 13);
    }

    static void SelectGood() {
        std::strcpy(Config.StationCode, " 00");
        Config.DataPath[0] = '\0';
        ResetRecordSet();
        std::strcpy(SelectedSet.BaseName, "GOOD");
        std::strcpy(SelectedSet.IndexExt, ".DB1");
        std::strcpy(SelectedSet.DataExt, ".DB2");
        SelectedSet.DataBlockSize = 128;
    }

    // Offset of the link of index block n.
    static std::size_t IndexLink(int n) { return static_cast<std::size_t>(n - 1) * 128 + 126; }

    ScratchDir scratch_;
    CurrentDir cwd_{scratch_.path()};
    std::string index_, data_;
    int abBlock_ = 0;
};

TEST_F(DamagedPairTest, OperationsEndAndTheCheckerNamesTheDamage) {
    struct Case {
        const char* name;
        std::function<void(std::string& index, std::string& data)> damage;
        bool damaged = true;  // what the checker must say
    };
    const int ab = abBlock_;
    const std::size_t slotAt = 2 * SlotOfKey("AB");
    const Case cases[] = {
        {"index cut inside the directory", [](std::string& i, std::string&) { i.resize(1000); }},
        {"index cut inside the header", [](std::string& i, std::string&) { i.resize(1500); }},
        {"index cut inside a chain",
         [ab](std::string& i, std::string&) {
             i.resize(static_cast<std::size_t>(ab - 1) * 128 + 70);
         }},
        {"index chain links to itself",
         [ab](std::string& i, std::string&) {
             Put16(i, IndexLink(ab), static_cast<uint16_t>(ab));
         }},
        {"index chain links past the end",
         [ab](std::string& i, std::string&) { Put16(i, IndexLink(ab), 9999); }},
        {"index chain links into the directory",
         [ab](std::string& i, std::string&) { Put16(i, IndexLink(ab), 3); }},
        {"directory slot names the header block",
         [slotAt](std::string& i, std::string&) { Put16(i, slotAt, 12); }},
        {"directory slot names block 65535",
         [slotAt](std::string& i, std::string&) { Put16(i, slotAt, 65535); }},
        {"entry length runs far past its chain",
         [ab](std::string& i, std::string&) {
             Put16(i, static_cast<std::size_t>(ab - 1) * 128, 4000);
         }},
        {"entry length too short for a key",
         [ab](std::string& i, std::string&) {
             Put16(i, static_cast<std::size_t>(ab - 1) * 128, 1);
         }},
        {"header counters behind the blocks in use",
         [](std::string& i, std::string&) {
             Put16(i, 1408 + 124, 2);
             Put16(i, 1408 + 126, 1);
         }},
        {"header counters at the limit",
         [](std::string& i, std::string&) {
             Put16(i, 1408 + 124, 65535);
             Put16(i, 1408 + 126, 65535);
         },
         false},
        {"data chain links to itself", [](std::string&, std::string& d) { Put16(d, 126, 1); }},
        {"data chain links past the end",
         [](std::string&, std::string& d) { Put16(d, 126, 60000); }},
        {"data file empty", [](std::string&, std::string& d) { d.clear(); }},
        {"data file cut inside a record", [](std::string&, std::string& d) { d.resize(200); }},
        {"record without an end mark",
         [](std::string&, std::string& d) {
             for (std::size_t at = 0; at < 3 * 128; ++at)
                 if (at % 128 < 126) d[at] = 'x';
         }},
        {"space-run code without digits",
         [](std::string&, std::string& d) {
             d[3 * 128] = static_cast<char>(kSpaceRunCode);
             d[3 * 128 + 1] = 'Q';
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string index = index_, data = data_;
        c.damage(index, data);
        ASSERT_TRUE(testsupport::WriteBytes(scratch_ / "GOOD.DB1", index));
        ASSERT_TRUE(testsupport::WriteBytes(scratch_ / "GOOD.DB2", data));
        std::vector<std::string> faults;
        SelectGood();  // the harness below selects its own pair
        if (c.damaged) {
            EXPECT_EQ(CheckRecordFiles(&faults), kPairDamaged);
            EXPECT_FALSE(faults.empty());
        }

        std::string input = MakeFuzzInput(0, 0, index, data, kAllOps);
        EXPECT_EQ(RunFuzzPair(reinterpret_cast<const uint8_t*>(input.data()), input.size()), "");
        std::string locked = MakeFuzzInput(1, 0, index, data, kAllOps);
        EXPECT_EQ(RunFuzzPair(reinterpret_cast<const uint8_t*>(locked.data()), locked.size()), "");
    }
}

// The seeds are sound pairs: the harness must find nothing wrong in them,
// and the operations of each seed must leave its pair sound.
TEST(FuzzSeeds, RunClean) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    CurrentDir cwd(scratch.path());
    auto seeds = MakeFuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const auto& [name, input] : seeds) {
        SCOPED_TRACE(name);
        EXPECT_LE(input.size(), 8192u);  // the fuzzer's longest input
        EXPECT_EQ(RunFuzzPair(reinterpret_cast<const uint8_t*>(input.data()), input.size()), "");
    }
}

// Every input kept from the fuzzer's findings (suite/store/tests/data/fuzz/):
//   replace-runs-into-next-record: a record whose last data block links on
//     (link 0) into the next record's block, which the checker called sound;
//     a replace then overwrote the neighbour.
//   walk-restarts-at-key-with-zero-byte: an index entry whose key begins with
//     a zero byte made CurrentKey empty, so a forward walk began again at the
//     first record, for ever.
//   backward-walk-cycles-on-shared-chain: two directory slots share one
//     chain; a key filed under the wrong slot sent PreviousRecord back and
//     forth between two keys, for ever.
//   add-where-an-entry-runs-past-its-chain: a chain whose last entry runs on
//     past the chain's last block; an add into that chain read past the end
//     of the chain's bytes (a sanitizer report).
TEST(FuzzFindings, RunClean) {
    std::filesystem::path dir = std::filesystem::path(SUITE_SOURCE) / "suite/store/tests/data/fuzz";
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    CurrentDir cwd(scratch.path());
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        auto input = ReadBytes(entry.path().string());
        ASSERT_TRUE(input.has_value());
        EXPECT_EQ(RunFuzzPair(reinterpret_cast<const uint8_t*>(input->data()), input->size()), "");
    }
}

}  // namespace
