// The fuzz target's seed inputs: small sound pairs built by the store itself,
// each with a list of operations.
#include "suite/store/fuzz/fuzz_seeds.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "suite/runtime/config.h"
#include "suite/store/fuzz/fuzz_pair.h"
#include "suite/store/store.h"

namespace {

// Points the store's shared SelectedSet at a pair; the reset comes first so that the names and
// block size set here stay in force for the calls that follow.
void SelectPair(const char* name, uint16_t blockSize) {
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, name);
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = blockSize;
}

// A file that can't be opened gives an empty string, not an error.
std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The key reaches AddRecord through SelectedSet.CurrentKey, so the pair must already be selected
// and open; both strings end at their first zero byte.
void Add(const std::string& key, const std::string& text) {
    std::strcpy(SelectedSet.CurrentKey, key.c_str());
    AddRecord(text.c_str());
}

// A line of a client record: 124 characters of text and the line code.
std::string Line(const std::string& text, const char* code) {
    std::string line = text;
    // Pads short text with spaces and cuts longer text, so the code lands at the same column in
    // every line: "JOHN SMITH" gets 114 spaces before "A1".
    line.resize(kLineTextLength, ' ');
    return line + code;
}

// Builds a pair with the store and returns it with ops as a seed input.
std::string Seed(const char* name, uint16_t blockSize, uint8_t flags,
                 const std::vector<std::pair<std::string, std::string>>& records,
                 const std::vector<std::string>& deleted, const std::string& ops) {
    SelectPair(name, blockSize);
    CreateRecordFiles();
    OpenRecordSet(0);
    // Records go in one at a time in list order and deletions follow, so the pair also carries the
    // traces of removed records.
    for (const auto& [key, text] : records) Add(key, text);
    for (const std::string& key : deleted) {
        std::strcpy(SelectedSet.CurrentKey, key.c_str());
        DeleteRecord();
    }
    // The files are read back only after the set is closed, when the store has finished with them.
    CloseRecordSet();
    std::string base = name;
    // Reverses the layout's 3 + byte % 254: 128 is stored as 125 and 40 as 37. Sizes from 3 to 256
    // survive the round trip. The flags affect only the later run, not how the pair is built.
    return MakeFuzzInput(flags, static_cast<uint8_t>(blockSize - 3), Slurp(base + ".DB1"),
                         Slurp(base + ".DB2"), ops);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> MakeFuzzSeeds() {
    std::strcpy(Config.StationCode, " 00");
    // With no data path the pair lands in the working directory, where Slurp looks for it by bare
    // name.
    Config.DataPath[0] = '\0';

    const std::vector<std::pair<std::string, std::string>> clients = {
        {"SMITH\tJOHN\t12 HIGH ST", Line("JOHN SMITH", "A1") + Line("12 HIGH STREET", "A2")},
        {"smith\tanne", Line("ANNE SMITH     FLAT 2", "A1")},
        {"1XRAY", "digits walk among the letters"},
        {"BXRAY", "shares the slot of 1XRAY"},
        {"ab", "padded to three characters"},
        {" SPACE", "a space walks with Z"},
        {"\x9C"
         "POUND",
         "a byte above 127"},
        {"JONES", Line("MOTOR", "M1") + Line("010199     QUOTE", "M2") + Line("", "H1")},
        {"JONESY", "longer key after its prefix"},
        {"ZZTOP", std::string(300, ' ') + "after a long run"},
        {"MM", ""},
    };
    // Each code must be followed by exactly its own arguments, or the rest of the script is read
    // out of step. Read arguments 0 and 250 give buffers of 1 and 25001 bytes; text argument 200
    // gives 400 characters, and 255 the long space run.
    std::string ops =
        ScriptOp(kFuzzWalk) + ScriptOp(kFuzzFirst) + ScriptOp(kFuzzNext) + ScriptOp(kFuzzNext) +
        ScriptOp(kFuzzRead) + ScriptByte(0) + ScriptOp(kFuzzRead) + ScriptByte(250) +
        ScriptOp(kFuzzReplace) + ScriptKey("JONES") + ScriptByte(200) + ScriptOp(kFuzzAdd) +
        ScriptKey("KELLY") + ScriptByte(255) + ScriptOp(kFuzzDelete) + ScriptKey("BXRAY") +
        ScriptOp(kFuzzWalkBack) + ScriptOp(kFuzzKeepOpen) + ScriptByte(1) + ScriptOp(kFuzzNext) +
        ScriptOp(kFuzzNext) + ScriptOp(kFuzzRead) + ScriptByte(250) + ScriptOp(kFuzzKeepOpen) +
        ScriptByte(0) + ScriptOp(kFuzzReopen) + ScriptOp(kFuzzWalk) + ScriptOp(kFuzzCheck);

    // One chain over several index blocks, entries straddling their ends.
    std::vector<std::pair<std::string, std::string>> chain;
    // Keys share the prefix "ABK" and differ in length and last letter: i = 0 gives "ABKA", i = 6
    // "ABKKKKKKKG", i = 7 "ABKH".
    for (int i = 0; i < 24; ++i)
        chain.push_back({"AB" + std::string(i % 7 + 1, 'K') + char('A' + i), "t"});

    std::vector<std::pair<std::string, std::string>> seeds;
    seeds.push_back(
        {"empty", Seed("EMPTY", 128, 0, {}, {},
                       ScriptOp(kFuzzWalk) + ScriptOp(kFuzzAdd) + ScriptKey("SMITH\tJOHN") +
                           ScriptByte(40) + ScriptOp(kFuzzAdd) + ScriptKey("1X") + ScriptByte(3) +
                           ScriptOp(kFuzzWalk) + ScriptOp(kFuzzWalkBack) + ScriptOp(kFuzzCheck))});
    seeds.push_back({"clients", Seed("CLIENTS", 128, 0, clients, {"smith\tanne"}, ops)});
    seeds.push_back({"clients-locked", Seed("LOCKED", 128, 1, clients, {"MM"}, ops)});
    // Flag value 2 sets bit 1, without which the run would take 128-byte blocks for a pair built
    // with 40.
    seeds.push_back({"small-blocks", Seed("SMALL", 40, 2, clients, {}, ops)});
    seeds.push_back(
        {"one-long-chain", Seed("CHAIN", 128, 0, chain, {"ABKKKD"},
                                ScriptOp(kFuzzWalk) + ScriptOp(kFuzzAdd) + ScriptKey("ABKKKKKKA") +
                                    ScriptByte(1) + ScriptOp(kFuzzDelete) + ScriptKey("ABKA") +
                                    ScriptOp(kFuzzWalkBack) + ScriptOp(kFuzzCheck))});
    return seeds;
}
