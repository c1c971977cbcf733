// The store's full check: damage told from the forms the suite's programs
// leave themselves, on pairs written by the store, on every damaged and
// benign variant of them, and on adds that stopped before linking their
// index block. The check only ever reads.
#include "suite/store/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/store/tests/damaged_pairs.h"
#include "suite/store/tests/store_fixture.h"

namespace {

using damaged_pairs::BenignVariants;
using damaged_pairs::DamagedVariants;
using damaged_pairs::PairVariant;

std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

bool Mentions(const std::vector<std::string>& lines, const std::string& words) {
    for (const std::string& l : lines)
        if (l.find(words) != std::string::npos) return true;
    return false;
}

class CheckTest : public StoreTest {
  protected:
    // Slot AB: a chain of three index blocks, texts of one and of three
    // data blocks; a second slot (ZZ) of one record.
    void BuildPair() {
        MakePair();
        for (int i = 0; i < 30; ++i) {
            std::string key = "AB" + std::string(1, char('C' + i % 20)) + std::to_string(i);
            ASSERT_EQ(Add(key, i == 0 ? std::string(300, 'x') : "short"), kStoreOk);
        }
        ASSERT_EQ(Add("ZZZ", "another slot"), kStoreOk);
        // Slot MM: five 25-byte entries leave one byte of the block free.
        for (char c = '1'; c <= '5'; ++c)
            ASSERT_EQ(Add("MM" + std::string(18, '-') + c, std::string(130, c)), kStoreOk);
    }

    // Checks the pair on disk and that the check changed no byte of it.
    PairCheck CheckUnchanged() {
        const std::string index = IndexBytes(), data = DataBytes();
        PairCheck check;
        CheckRecordPair(&check);
        EXPECT_TRUE(IndexBytes() == index) << "the check wrote the index file";
        EXPECT_TRUE(DataBytes() == data) << "the check wrote the data file";
        return check;
    }

    // The pair as an add leaves it when it stops after writing its new
    // blocks and the header, before rewriting the blocks in use that link
    // them: the files after the add, with every index block that was there
    // before as it was.
    void AddStoppedBeforeLinking(const std::string& key) {
        const std::string before = IndexBytes();
        ASSERT_EQ(Add(key, "never seen"), kStoreOk);
        std::string after = IndexBytes();
        ASSERT_EQ(after.size(), before.size() + 128) << "the add needed no new index block";
        after.replace(1536, before.size() - 1536, before.substr(1536));
        ASSERT_TRUE(PutIndex(after));
    }
};

TEST_F(CheckTest, PairsTheStoreWritesAreSoundAndTheirRecordsCounted) {
    BuildPair();
    PairCheck check = CheckUnchanged();
    EXPECT_EQ(check.result, kPairSound) << Listed(check.damage);
    EXPECT_EQ(check.liveRecords, 36);
    EXPECT_TRUE(check.notes.empty()) << Listed(check.notes);

    // A replace that shrinks a text and a delete leave data blocks no live
    // record reaches: notes, not damage.
    std::strcpy(SelectedSet.CurrentKey, "ABC0");
    ReplaceRecord("now short");
    ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
    std::strcpy(SelectedSet.CurrentKey, "ZZZ");
    ASSERT_EQ(DeleteRecord(), kStoreOk);
    check = CheckUnchanged();
    EXPECT_EQ(check.result, kPairSound) << Listed(check.damage);
    EXPECT_EQ(check.liveRecords, 35);
    EXPECT_TRUE(Mentions(check.notes, "3 data blocks belong to no live record"))
        << Listed(check.notes);

    // The old entry point reports the damage only.
    std::vector<std::string> messages;
    EXPECT_EQ(CheckRecordFiles(&messages), kPairSound);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CheckTest, EveryDamagedVariantIsDamage) {
    BuildPair();
    const std::string index = IndexBytes(), data = DataBytes();
    const std::vector<PairVariant> variants = DamagedVariants(index, data);
    std::vector<std::string> names;
    for (const PairVariant& v : variants) {
        SCOPED_TRACE(v.name);
        names.push_back(v.name);
        ASSERT_TRUE(PutIndex(v.index));
        ASSERT_TRUE(PutData(v.data));
        PairCheck check = CheckUnchanged();
        EXPECT_EQ(check.result, kPairDamaged) << Listed(check.notes);
        EXPECT_FALSE(check.damage.empty());
        // The check made before a pass that reads every record finds the
        // same damage, but for a bad code or a text's bad end, which it
        // leaves to that reading: a read of the records finds them.
        PairCheck beforeReading;
        CheckRecordPairBeforeReading(&beforeReading, "");
        const bool leftToReading = v.name == "space-run code without digits" ||
                                   v.name == "record without an end mark" ||
                                   v.name == "record's end block links on";
        if (leftToReading) {
            bool readFindsIt = false;
            static char text[kRecordBufferSize];
            SelectedSet.CurrentKey[0] = 0;
            for (NextRecord(); SelectedSet.StoreStatus == kStoreOk; NextRecord()) {
                ReadRecord(text, sizeof text);
                if (SelectedSet.StoreStatus == kStoreDamaged) readFindsIt = true;
            }
            EXPECT_TRUE(readFindsIt);
            // The end block that links on leads into the next record's
            // blocks here, which the chains show.
            if (v.name != "record's end block links on") {
                EXPECT_EQ(beforeReading.result, kPairSound) << Listed(beforeReading.damage);
            }
        } else {
            EXPECT_EQ(beforeReading.result, kPairDamaged) << Listed(beforeReading.notes);
        }
        if (v.name == "directory slot zeroed" || v.name == "index chain cut short") {
            EXPECT_TRUE(Mentions(check.damage, "in no chain but holds entries no chain reaches"))
                << Listed(check.damage);
        }
    }
    // This pair has room for every kind of damage the generator makes.
    EXPECT_EQ(names.size(), 37u) << Listed(names);
}

TEST_F(CheckTest, BenignVariantsAreNotesOnly) {
    BuildPair();
    const std::vector<PairVariant> variants = BenignVariants(IndexBytes(), DataBytes());
    EXPECT_EQ(variants.size(), 7u);
    for (const PairVariant& v : variants) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(PutIndex(v.index));
        ASSERT_TRUE(PutData(v.data));
        PairCheck check = CheckUnchanged();
        EXPECT_EQ(check.result, kPairSound) << Listed(check.damage);
        EXPECT_FALSE(check.notes.empty());
        PairCheck beforeReading;
        EXPECT_EQ(CheckRecordPairBeforeReading(&beforeReading, ""), kPairSound)
            << Listed(beforeReading.damage);
        // Every record a reader finds is one the check counted.
        EXPECT_EQ(static_cast<long>(Walk().size()), check.liveRecords);
    }

    // A chain whose one entry cannot be lengthened that far gets deleted
    // entries after it instead.
    ResetRecordSet();
    UseSet("ONE");
    MakePair();
    ASSERT_EQ(Add("ZZZ", "one record"), kStoreOk);
    const std::string index = testsupport::ReadBytes(dir_ / "ONE.DB1").value_or("");
    const std::string data = testsupport::ReadBytes(dir_ / "ONE.DB2").value_or("");
    bool made = false;
    for (const PairVariant& v : BenignVariants(index, data)) {
        if (v.name != "an entry's zero high byte past its chain") continue;
        made = true;
        ASSERT_TRUE(testsupport::WriteBytes(dir_ / "ONE.DB1", v.index));
        PairCheck check;
        EXPECT_EQ(CheckRecordPair(&check), kPairSound) << Listed(check.damage);
        EXPECT_TRUE(Mentions(check.notes, "runs 1 byte past the end of its chain"))
            << Listed(check.notes);
        EXPECT_EQ(Walk(),
                  (std::vector<std::pair<std::string, std::string>>{{"ZZZ", "one record"}}));
    }
    EXPECT_TRUE(made);
}

// An add stopped after its new block and the counters were written, before
// the chain's last block was linked to it: wherever the key went, the pair
// holds the records it held before and the block is a note.
TEST_F(CheckTest, AnAddStoppedBeforeLinkingItsBlockIsANote) {
    const std::string fill(18, '-');
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // in the pair before the add
        std::string added;
        const char* note;
        bool soundAfterALaterAdd = true;
    } cases[] = {
        // Five 25-byte entries leave one byte of the block free.
        {"front of a chain: the block holds copies",
         {"MM" + fill + "1", "MM" + fill + "2", "MM" + fill + "3", "MM" + fill + "4",
          "MM" + fill + "5"},
         "MM!",
         "holds only copies of entries the chains reach"},
        {"end of a chain: the block holds the tail of the new entry",
         {"MM" + fill + "1", "MM" + fill + "2", "MM" + fill + "3", "MM" + fill + "4",
          "MM" + fill + "5"},
         "MMZ",
         "holds only copies of entries the chains reach"},
        // Two 63-byte entries fill the block to its end.
        {"end of a full chain: the block holds the whole new entry",
         {"NN" + std::string(56, '-') + "1", "NN" + std::string(56, '-') + "2"},
         "NNZ",
         "holds only the key \"NNZ\", which an add to slot NN stopped before linking",
         // Once the chain has changed, the block cannot be told from a lost
         // one-entry block any more.
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRecordSet();
        UseSet("CLIENT");
        std::remove("CLIENT.DB1");
        std::remove("CLIENT.DB2");
        MakePair();
        for (const std::string& k : c.keys) ASSERT_EQ(Add(k, "kept"), kStoreOk);
        ASSERT_EQ(Add("BBB", "other slot"), kStoreOk);
        const auto before = Walk();
        ASSERT_NO_FATAL_FAILURE(AddStoppedBeforeLinking(c.added));
        PairCheck check = CheckUnchanged();
        EXPECT_EQ(check.result, kPairSound) << Listed(check.damage);
        EXPECT_TRUE(Mentions(check.notes, c.note)) << Listed(check.notes);
        EXPECT_TRUE(Mentions(check.notes, "1 data blocks belong to no live record"))
            << Listed(check.notes);
        EXPECT_EQ(Walk(), before);

        // Work goes on: a later add links a block of its own.
        ASSERT_EQ(Add(c.keys[0].substr(0, 2) + "0", "later"), kStoreOk);
        check = CheckUnchanged();
        EXPECT_EQ(check.result, c.soundAfterALaterAdd ? kPairSound : kPairDamaged)
            << Listed(check.damage);
        EXPECT_EQ(check.liveRecords, static_cast<long>(before.size() + 1));
    }
}

// The counterpart of an unlinked leftover: a single-entry chain whose
// directory slot was zeroed looks like an add's block in every byte but
// one, the chain its key belongs to.
TEST_F(CheckTest, AChainCutFromItsSlotIsDamageEvenWhenItLooksLikeALeftover) {
    MakePair();
    ASSERT_EQ(Add("NNZ", "lost"), kStoreOk);
    ASSERT_EQ(Add("BBB", "kept"), kStoreOk);
    std::string index = IndexBytes();
    index.replace(2 * SlotOfKey("NNZ"), 2, WordBytes(0));
    ASSERT_TRUE(PutIndex(index));
    PairCheck check = CheckUnchanged();
    EXPECT_EQ(check.result, kPairDamaged);
    EXPECT_TRUE(Mentions(check.damage, "index block 13 is in no chain but holds entries"))
        << Listed(check.damage);
    EXPECT_EQ(check.liveRecords, 1);
}

}  // namespace
