// CheckRecordFiles: a full walk of both files of a pair, reporting damage.
#include "suite/store/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "suite/store/pair_access.h"

namespace {

constexpr std::size_t kMostMessages = 200;

class Checker {
  public:
    Checker(PairAccess* access, std::vector<std::string>* messages)
        : access_(access), messages_(messages), indexOwner_(65537, 0), dataUsed_(65537, false) {}

    void Run();
    bool Damaged() const { return faults_ > 0; }

  private:
    void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string SlotName(int slot) const;
    static std::string Shown(const uint8_t* key, int length);
    void CheckChain(int slot);
    void CheckEntries(int slot, const std::vector<uint8_t>& stream,
                      const std::vector<uint32_t>& blocks, bool ended);
    void CheckRecord(const std::string& key, uint16_t first);

    PairAccess* access_;
    std::vector<std::string>* messages_;
    std::vector<uint16_t> indexOwner_;  // slot + 1 of the chain holding each index block
    std::vector<bool> dataUsed_;
    BlockMarks chainMarks_;
    BlockMarks recordMarks_;
    uint16_t nextIndex_ = 0;
    uint16_t nextData_ = 0;
    std::size_t faults_ = 0;
};

void Checker::Fault(const char* format, ...) {
    ++faults_;
    if (messages_->size() > kMostMessages) return;
    if (messages_->size() == kMostMessages) {
        messages_->push_back("more faults follow; only the first ones are listed");
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    messages_->push_back(text);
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
    nextIndex_ = access_->IndexCounter();
    nextData_ = access_->DataCounter();
    if (nextIndex_ < kFirstIndexBlock)
        Fault("the header's next free index block is %u, inside the directory and header",
              nextIndex_);
    if (nextData_ < 1) Fault("the header's next free data block is 0");
    for (int slot = 0; slot < kDirectorySlots; ++slot)
        if (access_->SlotBlock(slot) != 0) CheckChain(slot);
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
        std::string where =
            from == 0 ? "the directory slot" : "index block " + std::to_string(from);
        if (block < kFirstIndexBlock) {
            Fault("slot %s: %s points to block %u, inside the directory and header", name.c_str(),
                  where.c_str(), block);
            break;
        }
        if (!access_->index.HasBlock(block)) {
            Fault("slot %s: %s points to block %u, past the end of the index file (%u blocks)",
                  name.c_str(), where.c_str(), block, access_->index.FullBlocks());
            break;
        }
        if (!chainMarks_.Mark(block)) {
            Fault("slot %s: %s points back to block %u, making a cycle", name.c_str(),
                  where.c_str(), block);
            break;
        }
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
    std::size_t pos = 0;
    std::vector<uint8_t> prior;  // the last live key
    bool havePrior = false;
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
        if (pos + 2 + length > stream.size()) {
            if (ended)
                Fault(
                    "slot %s: the entry at byte %u of index block %u runs past the end of "
                    "its chain",
                    name.c_str(), offset, block);
            return;
        }
        const uint8_t* key = stream.data() + pos + 2;
        int keyLength = length - 2;
        uint16_t first = GetWord(key + keyLength);
        std::string shown = Shown(key, keyLength);
        char text[kKeyLength + 1] = {};
        std::memcpy(text, key, static_cast<std::size_t>(keyLength));
        if (std::memchr(key, 0, static_cast<std::size_t>(keyLength)) != nullptr)
            Fault("slot %s: key %s holds a zero byte", name.c_str(), shown.c_str());
        else if (SlotOfKey(text) != slot)
            Fault("slot %s: key %s belongs in slot %s", name.c_str(), shown.c_str(),
                  SlotName(SlotOfKey(text)).c_str());
        if (key[2] != kDeletedKeyMark) {
            std::vector<uint8_t> current(key, key + keyLength);
            if (havePrior && !(prior < current))
                Fault("slot %s: key %s is out of order after %s", name.c_str(), shown.c_str(),
                      Shown(prior.data(), static_cast<int>(prior.size())).c_str());
            prior = std::move(current);
            havePrior = true;
            CheckRecord(shown, first);
        }
        pos += 2 + length;
    }
    for (std::size_t i = pos; i < stream.size(); ++i) {
        if (stream[i] != 0) {
            Fault("slot %s: the chain holds stray bytes after its last entry", name.c_str());
            return;
        }
    }
}

void Checker::CheckRecord(const std::string& key, uint16_t first) {
    BlockFile& data = access_->data;
    const uint32_t payload = data.BlockSize() - 2u;
    recordMarks_.Clear();
    uint32_t block = first;
    int digits = -1;
    bool textEnded = false;
    for (;;) {
        if (!data.HasBlock(block)) {
            Fault("record %s: data block %u is past the end of the data file (%u blocks)",
                  key.c_str(), block, data.FullBlocks());
            return;
        }
        if (!recordMarks_.Mark(block)) {
            Fault("record %s: its data chain comes back to block %u, making a cycle", key.c_str(),
                  block);
            return;
        }
        if (dataUsed_[block]) {
            Fault("record %s: data block %u also belongs to another record", key.c_str(), block);
            return;
        }
        dataUsed_[block] = true;
        if (nextData_ >= 1 && block >= nextData_)
            Fault("record %s: data block %u is in use but the header's next free data block is %u",
                  key.c_str(), block, nextData_);
        const uint8_t* bytes = access_->data.Block(block);
        if (bytes == nullptr) {
            Fault("record %s: data block %u cannot be read", key.c_str(), block);
            return;
        }
        uint16_t link = GetWord(bytes + payload);
        for (uint32_t i = 0; i < payload && !textEnded; ++i) {
            uint8_t b = bytes[i];
            if (digits >= 0) {
                if (b < '0' || b > '9') {
                    Fault(
                        "record %s: a space-run code in data block %u is not followed by three "
                        "digits",
                        key.c_str(), block);
                    return;
                }
                digits = digits == 2 ? -1 : digits + 1;
            } else if (b == kRecordEndMark || b == 0) {
                textEnded = true;
                // Readers that follow the links go on past the text.
                if (link != kLastDataBlockLink)
                    Fault("record %s: data block %u holds the end of its text but links on",
                          key.c_str(), block);
            } else if (b == kSpaceRunCode) {
                digits = 0;
            }
        }
        if (link == kLastDataBlockLink) {
            if (!textEnded) Fault("record %s: its text has no end mark", key.c_str());
            return;
        }
        block = link == 0 ? block + 1 : link;
    }
}

}  // namespace

int CheckRecordFiles(std::vector<std::string>* messages) {
    if (BeginOperation() != kStoreOk) return kPairUnreadable;
    PairAccess& access = CurrentAccess();
    Checker checker(&access, messages);
    checker.Run();
    EndAccess();
    return checker.Damaged() ? kPairDamaged : kPairSound;
}
