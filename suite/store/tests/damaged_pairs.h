// Variants of a sound record file pair, made from its bytes alone: damaged
// ones, each of which the store's check must call damaged and every program
// must refuse, and benign ones (forms the suite's programs leave
// themselves), which the check must pass with notes.
//
// Each variant is built so that it is damage (or benign) whatever the
// pair holds; a variant the pair has no room for is left out (a pair with
// one chain has no "two slots share a chain").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "suite/store/store.h"

namespace damaged_pairs {

struct PairVariant {
    std::string name;
    std::string index;  // the .DB1 bytes
    std::string data;   // the .DB2 bytes
};

inline unsigned Get16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
inline void Put16(std::string* s, std::size_t at, unsigned v) {
    if (s->size() < at + 2) s->resize(at + 2, '\0');
    (*s)[at] = static_cast<char>(v & 0xFF);
    (*s)[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

constexpr std::size_t kBlock = 128;
constexpr std::size_t kPayload = 126;
constexpr std::size_t kCounters = 1408 + 124;

// The chains and live records of a sound pair, as its bytes say.
struct PairLayout {
    struct Entry {
        std::size_t start = 0;  // stream position of the length word
        std::size_t end = 0;
        std::string key;
        unsigned dataBlock = 0;
        bool live = false;
    };
    struct Chain {
        int slot = 0;
        std::vector<unsigned> blocks;
        std::string stream;  // the payloads in link order
        std::vector<Entry> entries;
        std::size_t entriesEnd = 0;
        // File offset of a stream position.
        std::size_t At(std::size_t pos) const {
            return (blocks[pos / kPayload] - 1) * kBlock + pos % kPayload;
        }
    };
    std::vector<Chain> chains;
    unsigned highestIndexBlock = 0;
    unsigned highestDataBlock = 0;  // of a live record

    // The data blocks of the live record whose chain starts at first.
    std::vector<unsigned> RecordBlocks(const std::string& data, unsigned first) const {
        std::vector<unsigned> blocks;
        unsigned block = first;
        while (blocks.size() < 65536 && block >= 1 && block * kBlock <= data.size()) {
            blocks.push_back(block);
            unsigned link = Get16(data, block * kBlock - 2);
            if (link == kLastDataBlockLink) break;
            block = link == 0 ? block + 1 : link;
        }
        return blocks;
    }

    PairLayout(const std::string& index, const std::string& data) {
        for (int slot = 0; slot < kDirectorySlots && index.size() >= 1536; ++slot) {
            unsigned block = Get16(index, 2 * static_cast<std::size_t>(slot));
            if (block == 0) continue;
            Chain chain;
            chain.slot = slot;
            while (block != 0 && block * kBlock <= index.size() && chain.blocks.size() < 65536) {
                chain.blocks.push_back(block);
                if (block > highestIndexBlock) highestIndexBlock = block;
                chain.stream += index.substr((block - 1) * kBlock, kPayload);
                block = Get16(index, block * kBlock - 2);
            }
            std::size_t pos = 0;
            while (pos + 2 <= chain.stream.size()) {
                unsigned length = Get16(chain.stream, pos);
                if (length == 0 || pos + 2 + length > chain.stream.size()) break;
                Entry e;
                e.start = pos;
                e.end = pos + 2 + length;
                e.key = chain.stream.substr(pos + 2, length - 2);
                e.dataBlock = Get16(chain.stream, e.end - 2);
                e.live = static_cast<unsigned char>(e.key[2]) != kDeletedKeyMark;
                chain.entries.push_back(e);
                pos = e.end;
            }
            chain.entriesEnd = pos;
            for (const Entry& e : chain.entries) {
                if (!e.live) continue;
                for (unsigned b : RecordBlocks(data, e.dataBlock))
                    if (b > highestDataBlock) highestDataBlock = b;
            }
            chains.push_back(std::move(chain));
        }
    }

    const Entry* FirstLive(const Chain** in = nullptr) const {
        for (const Chain& c : chains)
            for (const Entry& e : c.entries)
                if (e.live) {
                    if (in != nullptr) *in = &c;
                    return &e;
                }
        return nullptr;
    }
};

// Damaged variants of the sound pair index / data (block size 128).
inline std::vector<PairVariant> DamagedVariants(const std::string& index, const std::string& data) {
    std::vector<PairVariant> out;
    const PairLayout pair(index, data);
    auto add = [&](const char* name, std::string i, std::string d) {
        out.push_back({name, std::move(i), std::move(d)});
    };
    auto withIndex = [&](const char* name, auto change) {
        std::string i = index;
        change(&i);
        add(name, i, data);
    };
    auto withData = [&](const char* name, auto change) {
        std::string d = data;
        change(&d);
        add(name, index, d);
    };
    const unsigned indexBlocks = static_cast<unsigned>(index.size() / kBlock);
    const unsigned dataBlocks = static_cast<unsigned>(data.size() / kBlock);
    const PairLayout::Chain* liveChain = nullptr;
    const PairLayout::Entry* live = pair.FirstLive(&liveChain);

    // Truncations and zeroed files.
    add("index file empty", "", data);
    withIndex("index cut inside the directory", [](std::string* i) { i->resize(1000); });
    withIndex("index cut inside the header", [](std::string* i) { i->resize(1500); });
    if (pair.highestIndexBlock >= kFirstIndexBlock)
        withIndex("index cut inside a chain's block",
                  [&](std::string* i) { i->resize((pair.highestIndexBlock - 1) * kBlock + 70); });
    withIndex("index file zeroed", [](std::string* i) { i->assign(i->size(), '\0'); });
    add("both files zeroed", std::string(index.size(), '\0'), std::string(data.size(), '\0'));
    if (live != nullptr) {
        add("data file empty", index, "");
        withData("data file zeroed", [](std::string* d) { d->assign(d->size(), '\0'); });
        withData("data file cut inside a record",
                 [&](std::string* d) { d->resize((pair.highestDataBlock - 1) * kBlock + 60); });
    }

    // The directory.
    if (liveChain != nullptr) {
        const std::size_t slotAt = 2 * static_cast<std::size_t>(liveChain->slot);
        // Its chain's keys are then in no chain a reader can reach.
        withIndex("directory slot zeroed", [&](std::string* i) { Put16(i, slotAt, 0); });
        withIndex("directory slot names the header block",
                  [&](std::string* i) { Put16(i, slotAt, kHeaderBlock); });
        withIndex("directory slot names block 65535",
                  [&](std::string* i) { Put16(i, slotAt, 65535); });
        if (indexBlocks + 5 <= 65535)
            withIndex("directory slot names a block past the end",
                      [&](std::string* i) { Put16(i, slotAt, indexBlocks + 5); });
    }
    if (pair.chains.size() >= 2)
        withIndex("two slots share a chain", [&](std::string* i) {
            Put16(i, 2 * static_cast<std::size_t>(pair.chains[0].slot), pair.chains[1].blocks[0]);
        });

    // The header counters.
    withIndex("next free index block inside the directory",
              [](std::string* i) { Put16(i, kCounters, 5); });
    if (pair.highestIndexBlock >= kFirstIndexBlock)
        withIndex("next free index block behind a block in use",
                  [&](std::string* i) { Put16(i, kCounters, pair.highestIndexBlock); });
    withIndex("next free data block zero", [](std::string* i) { Put16(i, kCounters + 2, 0); });
    if (live != nullptr)
        withIndex("next free data block behind a record",
                  [&](std::string* i) { Put16(i, kCounters + 2, pair.highestDataBlock); });

    // Index chain links.
    if (!pair.chains.empty()) {
        const PairLayout::Chain& c = pair.chains[0];
        const std::size_t lastLink = c.blocks.back() * kBlock - 2;
        withIndex("index chain links to itself",
                  [&](std::string* i) { Put16(i, lastLink, c.blocks.back()); });
        withIndex("index chain links back to its first block",
                  [&](std::string* i) { Put16(i, lastLink, c.blocks[0]); });
        withIndex("index chain links into the directory",
                  [&](std::string* i) { Put16(i, lastLink, 3); });
        if (indexBlocks + 5 <= 65535)
            withIndex("index chain links past the end",
                      [&](std::string* i) { Put16(i, lastLink, indexBlocks + 5); });
        if (pair.chains.size() >= 2)
            withIndex("index chain links into another chain",
                      [&](std::string* i) { Put16(i, lastLink, pair.chains[1].blocks[0]); });
    }
    // A chain cut after its first block: what follows holds entries no
    // reader can see. Only where the cut-off part is more than one block, or
    // holds two whole entries (a single entry after a full block is exactly
    // what an add that stopped before linking its block leaves).
    for (const PairLayout::Chain& c : pair.chains) {
        std::size_t whole = 0;
        for (const PairLayout::Entry& e : c.entries) whole += e.start >= kPayload ? 1 : 0;
        if (c.blocks.size() >= 3 || (c.blocks.size() == 2 && whole >= 2)) {
            withIndex("index chain cut short",
                      [&](std::string* i) { Put16(i, c.blocks[0] * kBlock - 2, 0); });
            break;
        }
    }

    // Entries and keys.
    if (liveChain != nullptr) {
        const PairLayout::Chain& c = *liveChain;
        const PairLayout::Entry& e = *live;
        // A word at a stream position, whose two bytes may lie in two blocks.
        auto put = [&c](std::string* i, std::size_t pos, unsigned v) {
            (*i)[c.At(pos)] = static_cast<char>(v & 0xFF);
            (*i)[c.At(pos + 1)] = static_cast<char>(v >> 8);
        };
        withIndex("entry length too short for a key", [&](std::string* i) { put(i, e.start, 1); });
        withIndex("entry length far past its chain",
                  [&](std::string* i) { put(i, e.start, 4000); });
        withIndex("key with a zero byte",
                  [&](std::string* i) { (*i)[c.At(e.start + 2 + e.key.size() - 1)] = '\0'; });
        withIndex("key in the wrong slot", [&](std::string* i) {
            char first = static_cast<char>(SlotOfKey(e.key.c_str()) / 26 == 0 ? 'B' : 'A');
            (*i)[c.At(e.start + 2)] = first;
        });
        withIndex("entry names data block 0", [&](std::string* i) { put(i, e.end - 2, 0); });
        if (dataBlocks + 5 < 65535)
            withIndex("entry names a data block past the end",
                      [&](std::string* i) { put(i, e.end - 2, dataBlocks + 5); });
        // The next live entry of the chain: out of order, or sharing a text.
        for (const PairLayout::Entry& next : c.entries) {
            if (!next.live || next.start <= e.start) continue;
            std::string lower = e.key.substr(0, 2) + std::string(next.key.size() - 2, '\x01');
            if (lower <= e.key)
                withIndex("keys out of order", [&](std::string* i) {
                    for (std::size_t k = 0; k < lower.size(); ++k)
                        (*i)[c.At(next.start + 2 + k)] = lower[k];
                });
            withIndex("two entries share a text",
                      [&](std::string* i) { put(i, next.end - 2, e.dataBlock); });
            break;
        }
    }

    // Data chains of the first live record.
    if (live != nullptr) {
        const std::vector<unsigned> blocks = pair.RecordBlocks(data, live->dataBlock);
        const std::size_t lastLink = blocks.back() * kBlock - 2;
        withData("record's data chain links back to its start",
                 [&](std::string* d) { Put16(d, lastLink, blocks[0]); });
        if (dataBlocks + 5 < 65535)
            withData("record's data chain links past the end",
                     [&](std::string* d) { Put16(d, lastLink, dataBlocks + 5); });
        withData("record's end block links on", [&](std::string* d) { Put16(d, lastLink, 0); });
        withData("record without an end mark", [&](std::string* d) {
            for (unsigned b : blocks) d->replace((b - 1) * kBlock, kPayload, kPayload, 'x');
        });
        withData("space-run code without digits", [&](std::string* d) {
            (*d)[(blocks[0] - 1) * kBlock] = static_cast<char>(kSpaceRunCode);
            (*d)[(blocks[0] - 1) * kBlock + 1] = 'Q';
        });
    }
    return out;
}

// Benign variants: forms that are no damage, which the check passes with
// notes.
inline std::vector<PairVariant> BenignVariants(const std::string& index, const std::string& data) {
    std::vector<PairVariant> out;
    const PairLayout pair(index, data);
    const unsigned nextIndex = Get16(index, kCounters), nextData = Get16(index, kCounters + 2);
    auto withIndex = [&](const char* name, auto change) {
        std::string i = index;
        change(&i);
        out.push_back({name, i, data});
    };

    withIndex("header counters ahead of the files", [&](std::string* i) {
        Put16(i, kCounters, nextIndex + 40 > 65535 ? 65535 : nextIndex + 40);
        Put16(i, kCounters + 2, nextData + 40 > 65535 ? 65535 : nextData + 40);
    });
    withIndex("header counters at the limit", [](std::string* i) {
        Put16(i, kCounters, 65535);
        Put16(i, kCounters + 2, 65535);
    });

    // Blocks at the next free block on, counted as used: what a deleted
    // record's text, or one a replace cut short, leaves.
    const bool atEnds =
        nextIndex == index.size() / kBlock + 1 && nextData == data.size() / kBlock + 1;
    if (atEnds && nextData + 2 <= 65535) {
        std::string d = data, block = std::string("an abandoned text\xFC");
        block.resize(kPayload, '\0');
        d += block + std::string("\xFF\xFF", 2) + block + std::string("\xFF\xFF", 2);
        std::string i = index;
        Put16(&i, kCounters + 2, nextData + 2);
        out.push_back({"abandoned data blocks", i, d});
    }
    const PairLayout::Chain* liveChain = nullptr;
    const PairLayout::Entry* live = pair.FirstLive(&liveChain);
    if (live != nullptr)
        withIndex("a deleted record", [&](std::string* i) {
            (*i)[liveChain->At(live->start + 4)] = static_cast<char>(kDeletedKeyMark);
        });

    if (atEnds && nextIndex + 1 <= 65535) {
        // A block an add or a mend wrote, with the counters, before it
        // stopped short of linking it.
        std::string i = index + std::string(kBlock, '\0');
        Put16(&i, kCounters, nextIndex + 1);
        out.push_back({"an empty index block in no chain", i, data});
        // An add at the front of a chain that stopped before linking the
        // block it wrote: the block holds what the entry pushed out of the
        // chain's last block (copies of its entries), the data block of
        // the text was written.
        for (const PairLayout::Chain& c : pair.chains) {
            const std::size_t n = c.stream.size();
            if (c.entriesEnd > n || n - c.entriesEnd > 82 || nextData + 1 > 65535) continue;
            const std::size_t pushed = n - c.entriesEnd + 1 < 7 ? 7 : n - c.entriesEnd + 1;
            std::string block = c.stream.substr(n - pushed) + std::string(kPayload, '\0');
            block.resize(kPayload);
            std::string left = index + block + std::string(2, '\0');
            Put16(&left, kCounters, nextIndex + 1);
            Put16(&left, kCounters + 2, nextData + 1);
            std::string text = std::string("added\xFC");
            text.resize(kPayload, '\0');
            out.push_back({"an interrupted add's index block", left,
                           data + text + std::string("\xFF\xFF", 2)});
            break;
        }
    }

    // An entry whose data block's zero high byte lies one byte past the
    // chain's last block: the chain's last entry lengthened to reach there
    // when it is live and names a block below 256, else deleted entries
    // put after it.
    for (const PairLayout::Chain& c : pair.chains) {
        if (c.entries.empty() || c.entriesEnd > c.stream.size()) continue;
        const PairLayout::Entry& e = c.entries.back();
        const std::size_t n = c.stream.size();
        std::string entries;  // from start on
        std::size_t start = e.start;
        auto entry = [](const std::string& key, std::size_t length, unsigned dataBlock) {
            std::string bytes(2, '\0');
            Put16(&bytes, 0, static_cast<unsigned>(length + 2));
            bytes += key.substr(0, length);
            bytes.resize(2 + length, 'z');
            return bytes + static_cast<char>(dataBlock & 0xFF) + static_cast<char>(dataBlock >> 8);
        };
        if (e.live && e.dataBlock < 256 && n - e.start - 3 <= kKeyLength) {
            entries = entry(e.key, n - e.start - 3, e.dataBlock);
        } else {
            std::size_t room = n - c.entriesEnd;  // bytes up to the chain's end
            if (room < 6) continue;
            start = c.entriesEnd;
            std::string deleted = e.key.substr(0, 2) + static_cast<char>(kDeletedKeyMark);
            while (room > 82) {  // a whole deleted entry first
                const std::size_t length = room - 82 < 7 ? 7 : room - 82;
                entries += entry(deleted, length - 4, 1);
                room -= length;
            }
            entries += entry(deleted, room - 3, 1);
        }
        entries.resize(entries.size() - 1);  // the high byte, zero, lies past the end
        std::string i = index;
        for (std::size_t k = 0; k < entries.size(); ++k) i[c.At(start + k)] = entries[k];
        out.push_back({"an entry's zero high byte past its chain", i, data});
        break;
    }
    return out;
}

}  // namespace damaged_pairs
