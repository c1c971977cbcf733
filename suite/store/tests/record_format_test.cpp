// The bytes of the record files: a new pair, directory slots, index
// entries across block boundaries, stored texts.
#include <gtest/gtest.h>

#include <string>

#include "suite/store/check.h"
#include "suite/store/tests/store_fixture.h"

namespace {

using RecordFormatTest = StoreTest;

// Both files are made of 128-byte blocks. In chain and data blocks, 126 bytes are payload and the
// last two are the link to another block.
constexpr std::size_t kBlock = 128;

// Blocks count from 1, so block 13 starts at byte 12 * 128 = 1536. It is the first block after the
// directory (1408 bytes, blocks 1-11) and the header (block 12).
std::string Block(const std::string& index, unsigned n) {
    return index.substr((n - 1) * kBlock, kBlock);
}

// A data block: payload padded with zeros, then the link.
std::string DataBlock(const std::string& payload, unsigned link) {
    std::string block = payload;
    // A payload over 126 bytes would be cut here without notice, so callers must split longer
    // texts themselves.
    block.resize(126, '\0');
    return block + WordBytes(link);
}

// An index entry as stored: length word, key, data block.
std::string Entry(const std::string& key, unsigned dataBlock) {
    // The length word counts the key and the data block number but not itself. "AAA" stores 5 and
    // takes 7 bytes; in general an entry takes four bytes more than its key.
    return WordBytes(static_cast<unsigned>(key.size() + 2)) + key + WordBytes(dataBlock);
}

// The expectation inside is the check proper, so a test can call this as a plain statement; on
// failure it shows the first message.
std::vector<std::string> Problems() {
    std::vector<std::string> messages;
    EXPECT_EQ(CheckRecordFiles(&messages), kPairSound) << (messages.empty() ? "" : messages[0]);
    return messages;
}

TEST_F(RecordFormatTest, NewPairIsDirectoryHeaderAndEmptyDataFile) {
    std::strcpy(SelectedSet.HeaderText, "CLIENT FILE");
    ASSERT_EQ(CreateRecordFiles(), 0);

    std::string header(128, '\0');
    // Each date is eight characters and a zero. The explicit length 9 keeps that zero in the
    // string; replacing nine bytes with eight would shift every later field.
    header.replace(36, 9, std::string("05/03/26\0", 9));
    header.replace(45, 9, std::string("05/03/26\0", 9));
    header.replace(54, 11, "CLIENT FILE");
    // The two counters name the next free blocks: index block 13, right after the header, and data
    // block 1, because the data file is still empty.
    header.replace(124, 4, WordBytes(13) + WordBytes(1));
    EXPECT_EQ(IndexBytes(), std::string(1408, '\0') + header);
    ASSERT_TRUE(testsupport::Exists(dir_ / "CLIENT.DB2"));
    EXPECT_EQ(DataBytes(), "");

    // A second create finds the pair and leaves it alone.
    std::strcpy(SelectedSet.HeaderText, "OTHER");
    EXPECT_EQ(CreateRecordFiles(), 1);
    EXPECT_EQ(IndexBytes(), std::string(1408, '\0') + header);

    OpenRecordSet(0);
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
    // HeaderText was set to OTHER above, so this match shows that opening loads the text from the
    // file's header block.
    EXPECT_STREQ(SelectedSet.HeaderText, "CLIENT FILE");
    EXPECT_STREQ(SelectedSet.CreatedDate, "05/03/26");
}

// The slot is first letter * 26 + second letter, which gives 0 to 675. Each slot is a two-byte
// word at 2 * slot in the directory.
TEST(SlotOfKeyTest, MapsTwoCharactersToLettersOfTheDirectory) {
    struct Case {
        const char* key;
        int slot;
    } cases[] = {
        {"AAA", 0},
        {"ab", 1},            // lower case as upper case
        {"1X", 1 * 26 + 23},  // digit 1 is B ...
        {"BX", 1 * 26 + 23},  // ... so 1X and BX share a slot
        {"9z", 9 * 26 + 25},
        {"a", 0 * 26 + 25},  // padded: the space is Z
        {" Q", 25 * 26 + 16},
        {"\xE9t", 25 * 26 + 19},  // bytes above 127 are Z
        {"-0", 25 * 26 + 0},
        {"ZZZ", 675},
        {"", 675},
    };
    for (const Case& c : cases) EXPECT_EQ(SlotOfKey(c.key), c.slot) << c.key;
}

TEST_F(RecordFormatTest, ShortKeyIsPaddedToThreeAndOpensItsSlotsChain) {
    MakePair();
    ASSERT_EQ(Add("ab", "x"), kStoreOk);
    EXPECT_STREQ(SelectedSet.CurrentKey, "ab ");

    std::string index = IndexBytes();
    ASSERT_EQ(index.size(), 13 * kBlock);
    // The slot ignores case, but the entry below keeps the key in lower case as it was given.
    EXPECT_EQ(Word(index, 2 * 1), 13u);  // slot AB
    EXPECT_EQ(Word(index, 1408 + 124), 14u);
    EXPECT_EQ(Word(index, 1408 + 126), 2u);
    std::string chain = Entry("ab ", 1);
    chain.resize(126, '\0');
    EXPECT_EQ(Block(index, 13), chain + WordBytes(0));
    // Byte FC ends the text within the block, and link 65535 marks the last block of the record.
    EXPECT_EQ(DataBytes(), DataBlock("x\xFC", 65535));

    // A search for the short key finds it through the same padding.
    std::strcpy(SelectedSet.CurrentKey, "ab");
    ReplaceRecord("y");
    EXPECT_EQ(SelectedSet.StoreStatus, kStoreOk);
}

TEST_F(RecordFormatTest, EntriesInOneChainAreKeptInKeyOrder) {
    MakePair();
    ASSERT_EQ(Add("ABB", "1"), kStoreOk);
    ASSERT_EQ(Add("ABA", "2"), kStoreOk);
    ASSERT_EQ(Add("ABC", "3"), kStoreOk);
    // Entries are sorted by key while data blocks are handed out in order of arrival: ABA was
    // added second, so it comes first but names block 2.
    std::string chain = Entry("ABA", 2) + Entry("ABB", 1) + Entry("ABC", 3);
    chain.resize(126, '\0');
    EXPECT_EQ(Block(IndexBytes(), 13), chain + WordBytes(0));
}

// Keys of 21 characters make 25-byte entries: five fill bytes 0..124.
std::string LongKey(char last) {
    // Every such key falls in slot AA, and the last character alone decides the order within the
    // chain.
    return std::string("AA") + std::string(18, '-') + last;
}

TEST_F(RecordFormatTest, LengthWordStartingInByte125ContinuesInNextBlock) {
    MakePair();
    for (char c = '1'; c <= '5'; ++c) ASSERT_EQ(Add(LongKey(c), std::string(1, c)), kStoreOk);
    ASSERT_EQ(IndexBytes().size(), 13 * kBlock);  // 125 bytes of entries still fit
    ASSERT_EQ(Add("AAZ", "six"), kStoreOk);

    std::string index = IndexBytes();
    ASSERT_EQ(index.size(), 14 * kBlock);
    std::string first;
    for (char c = '1'; c <= '5'; ++c) first += Entry(LongKey(c), c - '0');
    // AAZ sorts behind the long keys because '-' comes before 'Z', so the earlier entries stay
    // where they are.
    std::string six = Entry("AAZ", 6);
    // The length word of AAZ is 5, stored low byte first: 05 takes byte 125 of block 13, and the
    // zero high byte opens block 14.
    EXPECT_EQ(Block(index, 13), first + six.substr(0, 1) + WordBytes(14));
    std::string second = six.substr(1);
    second.resize(126, '\0');
    EXPECT_EQ(Block(index, 14), second + WordBytes(0));

    auto records = Walk();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5], std::make_pair(std::string("AAZ"), std::string("six")));
    Problems();
}

TEST_F(RecordFormatTest, InsertLinksNewBlockEvenWhenOnlyAZeroByteWouldLeaveTheChain) {
    MakePair();
    for (char c = '1'; c <= '4'; ++c) ASSERT_EQ(Add(LongKey(c), "t"), kStoreOk);
    // 100 + 27 bytes: the last byte, the zero high byte of data block 5,
    // falls just past the block.
    std::string key = LongKey('9') + "ZZ";
    ASSERT_EQ(Add(key, "five"), kStoreOk);

    std::string index = IndexBytes();
    ASSERT_EQ(index.size(), 14 * kBlock);
    EXPECT_EQ(Word(index, 12 * kBlock + 126), 14u);
    // The one byte that spilled over is zero, and so are the padding and the link. Only the link
    // in block 13 and the counter show that the block is in use.
    EXPECT_EQ(Block(index, 14), std::string(128, '\0'));
    EXPECT_EQ(Word(index, 1408 + 124), 15u);
    auto records = Walk();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[4].second, "five");
    Problems();
    EXPECT_EQ(IndexBytes(), index);  // reading mended nothing
}

TEST_F(RecordFormatTest, InsertAtTheFrontMovesEntriesAcrossTheBoundary) {
    MakePair();
    for (char c = '2'; c <= '6'; ++c) ASSERT_EQ(Add(LongKey(c), std::string(1, c)), kStoreOk);
    ASSERT_EQ(Add(LongKey('1'), "1"), kStoreOk);

    std::string stream;
    // The keys ending in 2 to 6 took data blocks 1 to 5 when they were added, so the late key 1
    // has block 6 although it now stands first.
    stream += Entry(LongKey('1'), 6);
    for (char c = '2'; c <= '6'; ++c) stream += Entry(LongKey(c), c - '1');
    // Six entries make 150 bytes: 126 in block 13 and 24 in block 14. The entry ending in 6 used
    // to end at byte 124; now it starts at byte 125 and is split after its first byte.
    stream.resize(2 * 126, '\0');
    std::string index = IndexBytes();
    EXPECT_EQ(Block(index, 13), stream.substr(0, 126) + WordBytes(14));
    EXPECT_EQ(Block(index, 14), stream.substr(126) + WordBytes(0));
    auto records = Walk();
    ASSERT_EQ(records.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(records[i].second, std::string(1, '1' + i));
}

// A run is stored as FB and three digits, four bytes in all, so coding four spaces would save
// nothing. One code covers at most 999 spaces, and the rest is judged afresh: 1000 leaves one
// plain space, 1004 leaves a second code for 5.
TEST_F(RecordFormatTest, SpaceRunsAreCodedFromFiveSpacesOn) {
    struct Case {
        std::string text;
        // The literals below are split after \xFB because a hex escape would otherwise take the
        // digits that follow as part of itself.
        std::string stored;
    } cases[] = {
        {"a    b", "a    b"},
        {"a     b",
         "a\xFB"
         "005b"},
        {"       ",
         "\xFB"
         "007"},
        {"x" + std::string(999, ' ') + "y",
         "x\xFB"
         "999y"},
        {std::string(1000, ' '),
         "\xFB"
         "999 "},
        {std::string(1004, ' ') + "z",
         "\xFB"
         "999\xFB"
         "005z"},
        {std::string(2500, ' '),
         "\xFB"
         "999\xFB"
         "999\xFB"
         "502"},
    };
    MakePair();
    unsigned block = 1;
    for (const Case& c : cases) {
        // Adding 100 keeps the number at three digits, so the keys K101 to K107 sort in the order
        // of the cases and the walk below can be compared by position.
        std::string key = "K" + std::to_string(block + 100);
        ASSERT_EQ(Add(key, c.text), kStoreOk) << key;
        std::string data = DataBytes();
        // Every stored form fits in one block with its end mark, so case n lies in data block n.
        // The extra byte compared is that mark.
        EXPECT_EQ(data.substr((block - 1) * kBlock, c.stored.size() + 1), c.stored + "\xFC") << key;
        ++block;
    }
    auto records = Walk();
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].second, cases[i].text);
}

TEST_F(RecordFormatTest, MultiBlockRecordLinksItsFirstBlockAndPutsAFullTextsEndMarkInAFreshBlock) {
    MakePair();
    ASSERT_EQ(Add("ONE", std::string(126, 'a')), kStoreOk);  // fills block 1 exactly
    // 300 characters and the end mark make 301 bytes: 126 + 126 + 49.
    ASSERT_EQ(Add("TWO", std::string(300, 'b')), kStoreOk);  // blocks 3, 4, 5

    std::string data = DataBytes();
    ASSERT_EQ(data.size(), 5 * kBlock);
    EXPECT_EQ(data.substr(0, 2 * kBlock),
              DataBlock(std::string(126, 'a'), 2) + DataBlock("\xFC", 65535));
    EXPECT_EQ(Word(data, 2 * kBlock + 126), 4u);  // explicit link, never 0
    // In a data block, link 0 means that the record goes on in the block right after this one,
    // here block 5.
    EXPECT_EQ(Word(data, 3 * kBlock + 126), 0u);
    EXPECT_EQ(data.substr(4 * kBlock), DataBlock(std::string(48, 'b') + "\xFC", 65535));
    auto records = Walk();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].second, std::string(126, 'a'));
    EXPECT_EQ(records[1].second, std::string(300, 'b'));
}

// A pair written by hand from the format rules, with the shapes another
// program may leave: a data link of 0 to the next block, a link that jumps,
// a deleted entry, a chain whose blocks are not in file order, a length
// word split across two blocks.
TEST_F(RecordFormatTest, ReadsAPairBuiltByHand) {
    // Twelve blocks of directory and header, then chain blocks 13 to 15.
    std::string index(15 * kBlock, '\0');
    auto put = [](std::string* file, std::size_t at, const std::string& bytes) {
        // Overwrites as many bytes as it is given, so the file keeps its size as long as the bytes
        // end inside it.
        file->replace(at, bytes.size(), bytes);
    };
    const int slotSM = 18 * 26 + 12;
    const int slotBX = 1 * 26 + 23;
    put(&index, 2 * slotSM, WordBytes(13));
    put(&index, 2 * slotBX, WordBytes(14));
    put(&index, 1408 + 36,
        std::string("01/02/93\0"
                    "01/02/93\0",
                    18));
    put(&index, 1408 + 54, "HAND MADE");
    // The counters stand one past the last blocks of the two files, 15 index blocks and 11 data
    // blocks.
    put(&index, 1408 + 124, WordBytes(16) + WordBytes(12));
    // Slot SM: blocks 13 then 15; the entry of SMYTHE starts in byte 125.
    const std::string fillA = "SMITH\tK" + std::string(33, 'a');  // 44-byte entry
    const std::string fillB = "SMITH\tL" + std::string(34, 'b');  // 45-byte entry
    // The FF in the third byte of a key marks a deleted entry. It stays in the chain with its data
    // block number, but walks pass over it and the check must not take it for a key out of order.
    std::string sm = Entry("SMALL", 4) + Entry("SM\xFFTH\tANN", 6) + Entry("SMITH\tJOHN", 1) +
                     Entry(fillA, 8) + Entry(fillB, 9);
    ASSERT_EQ(sm.size(), 125u);
    std::string smythe = Entry("SMYTHE", 3);
    // Link 15 skips block 14, which belongs to slot BX, so a reader that simply took the next
    // block would land in the wrong chain.
    put(&index, 12 * kBlock, sm + smythe.substr(0, 1) + WordBytes(15));
    put(&index, 14 * kBlock, smythe.substr(1));
    // Slot BX holds keys beginning 1X and BX.
    put(&index, 13 * kBlock, Entry("1X-RAY", 10) + Entry("BXA", 11));
    ASSERT_TRUE(PutIndex(index));

    std::string data(11 * kBlock, '\0');
    // 100 + 4 + 22 bytes fill the payload exactly, so the text has no end mark here and link 0
    // leads on to block 2.
    put(&data, 0 * kBlock,
        DataBlock(std::string(100, 'J') +
                      "\xFB"
                      "012" +
                      std::string(22, 'K'),
                  0));
    put(&data, 1 * kBlock, DataBlock("tail\xFC", 65535));
    // 3 + 4 + 119 bytes fill this block too. Its link jumps over block 4, which holds the text of
    // SMALL, to block 5.
    put(&data, 2 * kBlock, DataBlock(std::string("smy\xFB") + "006" + std::string(119, 'q'), 5));
    put(&data, 4 * kBlock, DataBlock("the\xFC", 65535));
    put(&data, 3 * kBlock, DataBlock("small\xFC", 65535));
    put(&data, 5 * kBlock, std::string(128, '\xFF'));  // the deleted record's, never read
    // Data block 7 stays all zero: no entry names it, and the pair must still pass the check.
    put(&data, 7 * kBlock, DataBlock("A\xFC", 65535));
    put(&data, 8 * kBlock, DataBlock("B\xFC", 65535));
    put(&data, 9 * kBlock, DataBlock("ray\xFC", 65535));
    put(&data, 10 * kBlock, DataBlock("bxa\xFC", 65535));
    ASSERT_TRUE(PutData(data));

    OpenRecordSet(0);
    ASSERT_EQ(SelectedSet.StoreStatus, kStoreOk);
    EXPECT_STREQ(SelectedSet.HeaderText, "HAND MADE");
    EXPECT_STREQ(SelectedSet.UpdatedDate, "01/02/93");
    // The walk goes by slot and then along the chain: slot BX (49) comes before SM (480), and the
    // deleted key is absent.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"1X-RAY", "ray"},
        {"BXA", "bxa"},
        {"SMALL", "small"},
        {"SMITH\tJOHN",
         std::string(100, 'J') + std::string(12, ' ') + std::string(22, 'K') + "tail"},
        {fillA, "A"},
        {fillB, "B"},
        {"SMYTHE", "smy      " + std::string(119, 'q') + "the"},
    };
    EXPECT_EQ(Walk(), expected);
    Problems();
    // Opening, walking and checking must not write: no entry here runs past its chain, so there is
    // nothing to mend, and the dates stay as they were.
    EXPECT_EQ(IndexBytes(), index);
    EXPECT_EQ(DataBytes(), data);
}

}  // namespace
