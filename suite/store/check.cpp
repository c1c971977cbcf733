// CheckRecordPair: a full walk of both files of a pair, telling damage from
// the forms the suite's programs leave themselves.
#include "suite/store/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "suite/store/pair_access.h"
#include "suite/store/text_coding.h"

namespace {

constexpr std::size_t kMostMessages = 200;
constexpr int kLongestEntry = kKeyLength + 4;  // length word, key, data block: 83

// What the leftover rule needs to know of each chain the directory reaches.
struct ChainEnd {
    bool reached = false;
    // The entries reach the end of the last block (or past it) by over
    // bytes, so an add at the chain's end needed a new block.
    bool full = false;
    std::size_t over = 0;
    bool haveLive = false;
    uint8_t lastLive[kKeyLength] = {};  // the chain's last live key
    int lastLiveLength = 0;
};

// Keys in the order of their bytes (a key that begins another sorts first).
bool KeyLess(const uint8_t* a, int aLength, const uint8_t* b, int bLength) {
    const int common = aLength < bLength ? aLength : bLength;
    const int order = std::memcmp(a, b, static_cast<std::size_t>(common));
    return order < 0 || (order == 0 && aLength < bLength);
}

class Checker {
  public:
    // skippedKey: nullptr for the whole check; else the texts of every
    // record but the one under this key are left to the reader.
    Checker(PairAccess* access, PairCheck* out, const char* skippedKey = nullptr)
        : access_(access),
          out_(out),
          skippedKey_(skippedKey),
          skippedLength_(skippedKey != nullptr ? std::strlen(skippedKey) : 0),
          dataUsed_(65537, false),
          chainEnds_(kDirectorySlots) {}

    void Run();
    bool Damaged() const { return faults_ > 0; }

  private:
    void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void Add(std::vector<std::string>* list, const char* more, const char* format,
                    va_list args);
    std::string SlotName(int slot) const;
    static std::string Shown(const uint8_t* key, int length);
    void CheckCounters();
    void CheckChain(int slot);
    void CheckEntries(int slot, const std::vector<uint8_t>& stream,
                      const std::vector<uint32_t>& blocks, bool ended);
    void CheckRecord(const uint8_t* key, int keyLength, uint16_t first);
    void CheckUnreachedIndex();
    void CheckUnreachedData();
    bool IsCopy(const uint8_t* entry, int length) const;
    bool CopiesAfterTail(const uint8_t* bytes) const;
    bool AddedAtFullEnd(const uint8_t* bytes, std::string* key, int* slot) const;

    PairAccess* access_;
    PairCheck* out_;
    const char* skippedKey_;  // see the constructor
    std::size_t skippedLength_;
    // Slot + 1 of the chain holding each index block, as far as the blocks
    // met so far go (0 for blocks past the end).
    std::vector<uint16_t> indexOwner_;
    std::vector<bool> dataUsed_;
    std::vector<ChainEnd> chainEnds_;
    // Every entry the chains reach, live or deleted: key bytes, then the
    // data block number's two bytes, one after the other in reachedBytes_
    // (reachedEnds_ where each ends); the set of them is made only when an
    // unreached index block needs it.
    std::string reachedBytes_;
    std::vector<std::size_t> reachedEnds_;
    mutable std::unordered_set<std::string_view> reached_;
    mutable bool reachedMade_ = false;
    BlockMarks chainMarks_;
    BlockMarks recordMarks_;
    uint16_t nextIndex_ = 0;
    uint16_t nextData_ = 0;
    std::size_t faults_ = 0;
};

void Checker::Add(std::vector<std::string>* list, const char* more, const char* format,
                  va_list args) {
    if (list->size() > kMostMessages) return;
    if (list->size() == kMostMessages) {
        list->push_back(more);
        return;
    }
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    list->push_back(text);
}

void Checker::Fault(const char* format, ...) {
    ++faults_;
    va_list args;
    va_start(args, format);
    Add(&out_->damage, "more faults follow; only the first ones are listed", format, args);
    va_end(args);
}

void Checker::Note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Add(&out_->notes, "more notes follow; only the first ones are listed", format, args);
    va_end(args);
}

std::string Checker::SlotName(int slot) const {
    char name[3] = {static_cast<char>('A' + slot / 26), static_cast<char>('A' + slot % 26), 0};
    return name;
}

// A key for a message: tabs and bytes outside printable ASCII as escapes.
std::string Checker::Shown(const uint8_t* key, int length) {
    std::string text = "\"";
    for (int i = 0; i < length; ++i) {
        uint8_t c = key[i];
        char escaped[8];
        if (c == '\t') {
            text += "\\t";
        } else if (c < 32 || c > 126 || c == '"' || c == '\\') {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

void Checker::Run() {
    BlockFile& index = access_->index;
    BlockFile& data = access_->data;
    if (index.Size() < kNewIndexFileSize || !access_->LoadHead()) {
        Fault("the index file is %lld bytes, shorter than its directory and header (%d bytes)",
              index.Size(), kNewIndexFileSize);
        return;
    }
    if (index.Size() % kIndexBlockSize != 0)
        Fault("the index file ends in a partial block of %lld bytes",
              index.Size() % kIndexBlockSize);
    if (data.Size() % data.BlockSize() != 0)
        Fault("the data file ends in a partial block of %lld bytes",
              data.Size() % data.BlockSize());
    CheckCounters();
    for (int slot = 0; slot < kDirectorySlots; ++slot)
        if (access_->SlotBlock(slot) != 0) CheckChain(slot);
    CheckUnreachedIndex();
    CheckUnreachedData();
}

// Counters behind the blocks in use are found with those blocks; counters
// ahead of the files only leave free room unused.
void Checker::CheckCounters() {
    nextIndex_ = access_->IndexCounter();
    nextData_ = access_->DataCounter();
    if (nextIndex_ < kFirstIndexBlock)
        Fault("the header's next free index block is %u, inside the directory and header",
              nextIndex_);
    else if (nextIndex_ > access_->index.FullBlocks() + 1)
        Note(
            "the header's next free index block is %u, past the end of the index file (%u "
            "blocks): the blocks between are free",
            nextIndex_, access_->index.FullBlocks());
    if (nextData_ < 1)
        Fault("the header's next free data block is 0");
    else if (nextData_ > access_->data.FullBlocks() + 1)
        Note(
            "the header's next free data block is %u, past the end of the data file (%u "
            "blocks): the blocks between are free",
            nextData_, access_->data.FullBlocks());
}

void Checker::CheckChain(int slot) {
    const std::string name = SlotName(slot);
    std::vector<uint8_t> stream;
    std::vector<uint32_t> blocks;
    chainMarks_.Clear();
    uint32_t block = access_->SlotBlock(slot);
    uint32_t from = 0;  // 0: the directory slot
    bool ended = false;
    while (!ended) {
        char where[32] = "the directory slot";
        if (from != 0) std::snprintf(where, sizeof where, "index block %u", from);
        if (block < kFirstIndexBlock) {
            Fault("slot %s: %s points to block %u, inside the directory and header", name.c_str(),
                  where, block);
            break;
        }
        if (!access_->index.HasBlock(block)) {
            Fault("slot %s: %s points to block %u, past the end of the index file (%u blocks)",
                  name.c_str(), where, block, access_->index.FullBlocks());
            break;
        }
        if (!chainMarks_.Mark(block)) {
            Fault("slot %s: %s points back to block %u, making a cycle", name.c_str(), where,
                  block);
            break;
        }
        if (block >= indexOwner_.size()) indexOwner_.resize(block + 1, 0);
        if (indexOwner_[block] != 0) {
            Fault("slot %s: index block %u also belongs to the chain of slot %s", name.c_str(),
                  block, SlotName(indexOwner_[block] - 1).c_str());
            break;
        }
        indexOwner_[block] = static_cast<uint16_t>(slot + 1);
        if (nextIndex_ >= kFirstIndexBlock && block >= nextIndex_)
            Fault("slot %s: index block %u is in use but the header's next free index block is %u",
                  name.c_str(), block, nextIndex_);
        const uint8_t* bytes = access_->index.Block(block);
        if (bytes == nullptr) {
            Fault("slot %s: index block %u cannot be read", name.c_str(), block);
            break;
        }
        stream.insert(stream.end(), bytes, bytes + kIndexPayload);
        blocks.push_back(block);
        from = block;
        block = GetWord(bytes + kIndexPayload);
        ended = block == 0;
    }
    CheckEntries(slot, stream, blocks, ended);
}

void Checker::CheckEntries(int slot, const std::vector<uint8_t>& stream,
                           const std::vector<uint32_t>& blocks, bool ended) {
    const std::string name = SlotName(slot);
    ChainEnd& chainEnd = chainEnds_[slot];
    chainEnd.reached = true;
    std::size_t pos = 0;
    bool havePrior = false;  // chainEnd.lastLive holds the last live key
    while (pos + 2 <= stream.size()) {
        uint16_t length = GetWord(stream.data() + pos);
        if (length == 0) break;
        unsigned block = blocks[pos / kIndexPayload];
        unsigned offset = static_cast<unsigned>(pos % kIndexPayload);
        if (length < 5 || length > kKeyLength + 2) {
            Fault(
                "slot %s: the entry at byte %u of index block %u has the impossible length "
                "%u",
                name.c_str(), offset, block, length);
            return;
        }
        // The entry as readers take it: bytes past the chain's end as zero.
        uint8_t entry[kLongestEntry] = {};
        const std::size_t end = pos + 2 + length;
        const std::size_t present = end <= stream.size() ? length : stream.size() - pos - 2;
        std::memcpy(entry, stream.data() + pos + 2, present);
        const uint8_t* key = entry;
        int keyLength = length - 2;
        uint16_t first = GetWord(key + keyLength);
        if (present < length) {
            if (!ended) return;  // the chain is broken, and that is reported
            const std::size_t absent = length - present;
            if (present < static_cast<std::size_t>(keyLength) || first == 0) {
                Fault(
                    "slot %s: the entry at byte %u of index block %u runs %zu bytes past the "
                    "end of its chain, more than the zero high byte of its data block",
                    name.c_str(), offset, block, absent);
                return;
            }
            Note(
                "slot %s: the entry for %s runs %zu byte past the end of its chain; readers "
                "take it as zero (the form other programs write)",
                name.c_str(), Shown(key, keyLength).c_str(), absent);
        }
        reachedBytes_.append(reinterpret_cast<const char*>(key), length);
        reachedEnds_.push_back(reachedBytes_.size());
        char text[kKeyLength + 1] = {};
        std::memcpy(text, key, static_cast<std::size_t>(keyLength));
        if (std::memchr(key, 0, static_cast<std::size_t>(keyLength)) != nullptr)
            Fault("slot %s: key %s holds a zero byte", name.c_str(), Shown(key, keyLength).c_str());
        else if (SlotOfKey(text) != slot)
            Fault("slot %s: key %s belongs in slot %s", name.c_str(), Shown(key, keyLength).c_str(),
                  SlotName(SlotOfKey(text)).c_str());
        if (key[2] != kDeletedKeyMark) {
            if (havePrior && !KeyLess(chainEnd.lastLive, chainEnd.lastLiveLength, key, keyLength))
                Fault("slot %s: key %s is out of order after %s", name.c_str(),
                      Shown(key, keyLength).c_str(),
                      Shown(chainEnd.lastLive, chainEnd.lastLiveLength).c_str());
            std::memcpy(chainEnd.lastLive, key, static_cast<std::size_t>(keyLength));
            chainEnd.lastLiveLength = keyLength;
            havePrior = chainEnd.haveLive = true;
            ++out_->liveRecords;
            CheckRecord(key, keyLength, first);
        }
        pos = end;
    }
    if (ended && pos >= stream.size()) {
        chainEnd.full = true;
        chainEnd.over = pos - stream.size();
    }
    for (std::size_t i = pos; i < stream.size(); ++i) {
        if (stream[i] != 0) {
            Fault("slot %s: the chain holds stray bytes after its last entry", name.c_str());
            return;
        }
    }
}

void Checker::CheckRecord(const uint8_t* keyBytes, int keyLength, uint16_t first) {
    BlockFile& data = access_->data;
    const uint32_t payload = data.BlockSize() - 2u;
    recordMarks_.Clear();
    // Only the chain, when a reader of every record looks at its text: a
    // bad code, a text with no end mark and an end block that links on end
    // its read as damage, and the caller then runs the whole check for the
    // message.
    const bool chainOnly =
        skippedKey_ != nullptr &&
        !(static_cast<std::size_t>(keyLength) == skippedLength_ &&
          std::memcmp(keyBytes, skippedKey_, static_cast<std::size_t>(keyLength)) == 0);
    uint32_t block = first;
    int digits = -1;
    bool textEnded = false;
    for (;;) {
        if (!data.HasBlock(block)) {
            Fault("record %s: data block %u is past the end of the data file (%u blocks)",
                  Shown(keyBytes, keyLength).c_str(), block, data.FullBlocks());
            return;
        }
        if (!recordMarks_.Mark(block)) {
            Fault("record %s: its data chain comes back to block %u, making a cycle",
                  Shown(keyBytes, keyLength).c_str(), block);
            return;
        }
        if (dataUsed_[block]) {
            Fault("record %s: data block %u also belongs to another record",
                  Shown(keyBytes, keyLength).c_str(), block);
            return;
        }
        dataUsed_[block] = true;
        if (nextData_ >= 1 && block >= nextData_)
            Fault("record %s: data block %u is in use but the header's next free data block is %u",
                  Shown(keyBytes, keyLength).c_str(), block, nextData_);
        const uint8_t* bytes = access_->data.Block(block);
        if (bytes == nullptr) {
            Fault("record %s: data block %u cannot be read", Shown(keyBytes, keyLength).c_str(),
                  block);
            return;
        }
        uint16_t link = GetWord(bytes + payload);
        StoredTextScan scan(bytes, payload);
        for (uint32_t i = 0; i < payload && !textEnded && !chainOnly; ++i) {
            if (digits < 0) {
                // Plain text up to the next code, end mark or zero byte.
                i = static_cast<uint32_t>(scan.Next(i));
                if (i == payload) break;
            }
            uint8_t b = bytes[i];
            if (digits >= 0) {
                if (b < '0' || b > '9') {
                    Fault(
                        "record %s: a space-run code in data block %u is not followed by three "
                        "digits",
                        Shown(keyBytes, keyLength).c_str(), block);
                    return;
                }
                digits = digits == 2 ? -1 : digits + 1;
            } else if (b == kRecordEndMark || b == 0) {
                textEnded = true;
                // Readers that follow the links go on past the text.
                if (link != kLastDataBlockLink)
                    Fault("record %s: data block %u holds the end of its text but links on",
                          Shown(keyBytes, keyLength).c_str(), block);
            } else if (b == kSpaceRunCode) {
                digits = 0;
                // Digits wholly in this block are looked at together.
                if (i + 3 < payload) {
                    const uint8_t* d = bytes + i + 1;
                    if (d[0] < '0' || d[0] > '9' || d[1] < '0' || d[1] > '9' || d[2] < '0' ||
                        d[2] > '9') {
                        Fault(
                            "record %s: a space-run code in data block %u is not followed by "
                            "three digits",
                            Shown(keyBytes, keyLength).c_str(), block);
                        return;
                    }
                    i += 3;
                    digits = -1;
                }
            }
        }
        if (link == kLastDataBlockLink) {
            if (!textEnded && !chainOnly)
                Fault("record %s: its text has no end mark", Shown(keyBytes, keyLength).c_str());
            return;
        }
        block = link == 0 ? block + 1 : link;
    }
}

// entry: key bytes then the data block (length bytes in all). A copy of an
// entry the chains reach; the original may have been deleted since.
bool Checker::IsCopy(const uint8_t* entry, int length) const {
    if (!reachedMade_) {
        reachedMade_ = true;
        reached_.reserve(reachedEnds_.size());
        std::size_t from = 0;
        for (std::size_t end : reachedEnds_) {
            reached_.insert(std::string_view(reachedBytes_).substr(from, end - from));
            from = end;
        }
    }
    std::string bytes(reinterpret_cast<const char*>(entry), static_cast<std::size_t>(length));
    if (reached_.count(bytes) != 0) return true;
    bytes[2] = static_cast<char>(kDeletedKeyMark);
    return reached_.count(bytes) != 0;
}

bool AllZero(const uint8_t* bytes, int from, int to) {
    for (int i = from; i < to; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

bool NoZero(const uint8_t* bytes, int from, int to) {
    for (int i = from; i < to; ++i)
        if (bytes[i] == 0) return false;
    return true;
}

// The payload is the tail of one entry (possibly none), then whole entries
// that are copies of reached ones, then zeros: what an add that inserts
// before a chain's end pushes into the block it links on.
bool Checker::CopiesAfterTail(const uint8_t* bytes) const {
    for (int tail = 0; tail < kLongestEntry; ++tail) {
        // The last two bytes of a tail are a data block number, the bytes
        // before them key bytes; the first may be a length word's zero high
        // byte.
        if (tail > 2 && !NoZero(bytes, 0, tail - 2) &&
            !(bytes[0] == 0 && tail - 3 >= 3 && NoZero(bytes, 1, tail - 2)))
            continue;
        int pos = tail;
        bool copies = true;
        while (pos + 2 <= kIndexPayload) {
            uint16_t length = GetWord(bytes + pos);
            if (length == 0) break;
            copies = length >= 5 && length <= kKeyLength + 2 && pos + 2 + length <= kIndexPayload &&
                     IsCopy(bytes + pos + 2, length);
            if (!copies) break;
            pos += 2 + length;
        }
        if (copies && AllZero(bytes, pos, kIndexPayload)) return true;
    }
    return false;
}

// The payload is one entry after the bytes a full chain's entries reach
// past its last block, then zeros, and the entry's key goes at the end of
// that chain: the block an add at the end of a full chain writes first.
bool Checker::AddedAtFullEnd(const uint8_t* bytes, std::string* key, int* slot) const {
    for (int over = 0; over < 2; ++over) {
        if (!AllZero(bytes, 0, over)) break;
        uint16_t length = GetWord(bytes + over);
        if (length < 5 || length > kKeyLength + 2 || over + 2 + length > kIndexPayload) continue;
        const uint8_t* entry = bytes + over + 2;
        const int keyLength = length - 2;
        const uint16_t first = GetWord(entry + keyLength);
        if (!NoZero(entry, 0, keyLength) || entry[2] == kDeletedKeyMark || first == 0 ||
            first >= nextData_ || !AllZero(bytes, over + 2 + length, kIndexPayload))
            continue;
        char text[kKeyLength + 1] = {};
        std::memcpy(text, entry, static_cast<std::size_t>(keyLength));
        const ChainEnd& chain = chainEnds_[SlotOfKey(text)];
        if (!chain.reached || !chain.full || chain.over != static_cast<std::size_t>(over)) continue;
        if (chain.haveLive && !KeyLess(chain.lastLive, chain.lastLiveLength, entry, keyLength))
            continue;
        *key = Shown(entry, keyLength);
        *slot = SlotOfKey(text);
        return true;
    }
    return false;
}

// Index blocks no chain reaches: free room at or past the next free block,
// leftovers of an add or a mend that stopped before linking its block, or
// blocks whose keys no reader can see.
void Checker::CheckUnreachedIndex() {
    const uint32_t blocks = access_->index.FullBlocks();
    uint32_t beyond = 0;
    for (uint32_t n = kFirstIndexBlock; n <= blocks; ++n) {
        if (n < indexOwner_.size() && indexOwner_[n] != 0) continue;
        if (nextIndex_ >= kFirstIndexBlock && n >= nextIndex_) {
            ++beyond;
            continue;
        }
        const uint8_t* bytes = access_->index.Block(n);
        if (bytes == nullptr) {
            Fault("index block %u cannot be read", n);
            continue;
        }
        const uint16_t link = GetWord(bytes + kIndexPayload);
        std::string key;
        int slot = 0;
        if (link == 0 && AllZero(bytes, 0, kIndexPayload)) {
            Note(
                "index block %u is in no chain and empty (an add or a mend stopped before "
                "linking it)",
                n);
        } else if (link == 0 && CopiesAfterTail(bytes)) {
            Note(
                "index block %u is in no chain and holds only copies of entries the chains "
                "reach (an add stopped before linking it)",
                n);
        } else if (link == 0 && AddedAtFullEnd(bytes, &key, &slot)) {
            Note(
                "index block %u is in no chain and holds only the key %s, which an add to "
                "slot %s stopped before linking (no reader has seen it)",
                n, key.c_str(), SlotName(slot).c_str());
        } else {
            Fault(
                "index block %u is in no chain but holds entries no chain reaches: records no "
                "reader can see (a lost directory slot or link)",
                n);
        }
    }
    if (beyond > 0)
        Note(
            "%u index blocks at or past the header's next free index block are in no chain "
            "(free; the next add writes over them)",
            beyond);
}

void Checker::CheckUnreachedData() {
    const uint32_t blocks = access_->data.FullBlocks();
    uint32_t abandoned = 0, beyond = 0;
    for (uint32_t n = 1; n <= blocks; ++n) {
        if (dataUsed_[n]) continue;
        if (nextData_ >= 1 && n >= nextData_)
            ++beyond;
        else
            ++abandoned;
    }
    if (abandoned > 0)
        Note(
            "%u data blocks belong to no live record (left by replaces and deletes; a "
            "reorganisation gives them back)",
            abandoned);
    if (beyond > 0)
        Note(
            "%u data blocks at or past the header's next free data block belong to no record "
            "(free; the next add writes over them)",
            beyond);
}

}  // namespace

namespace {

int RunCheck(PairCheck* out, const char* skippedKey) {
    out->result = kPairUnreadable;
    out->liveRecords = 0;
    out->damage.clear();
    out->notes.clear();
    if (BeginOperation() != kStoreOk) return out->result;
    PairAccess& access = CurrentAccess();
    Checker checker(&access, out, skippedKey);
    checker.Run();
    // A block that could not be read is no finding about the pair.
    const bool unread = access.ReadFailed();
    EndAccess();
    out->result = unread ? kPairUnreadable : checker.Damaged() ? kPairDamaged : kPairSound;
    return out->result;
}

}  // namespace

int CheckRecordPair(PairCheck* out) {
    return RunCheck(out, nullptr);
}

int CheckRecordPairBeforeReading(PairCheck* out, const char* skippedKey) {
    return RunCheck(out, skippedKey);
}

int CheckRecordFiles(std::vector<std::string>* messages) {
    PairCheck check;
    int result = CheckRecordPair(&check);
    messages->insert(messages->end(), check.damage.begin(), check.damage.end());
    return result;
}
