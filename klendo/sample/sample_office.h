// A sample office for trying the reorganisation: configuration files, a
// client pair whose records exercise every rule of the purge, and stand-in
// programs for the ones the run hands control to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SampleRecord {
    std::string key;
    std::string text;  // 126-character lines
};

struct SampleOptions {
    int clients = 200;
    uint64_t seed = 1;
};

// Today's date as the records use it.
struct SampleDate {
    int day;
    int month;
    int year;  // four digits
};

// The client records, in no particular order: the fixed cases every sample
// holds (asterisk keys, the MOLP key, marked and address-only clients, ...)
// and options.clients generated ones in all, dated relative to today.
std::vector<SampleRecord> MakeSampleClients(const SampleOptions& options, SampleDate today);

// Data blocks (128 bytes) a record's text takes in a pair: its stored form
// (space runs coded, the end mark) in 126-byte pieces.
int DataBlocksOf(const SampleRecord& record);

// The data blocks a full office's client pair is filled to: close to the
// format's 65,534, with room left for what a reorganisation adds (a blank
// third line for each converted history block), so that the full office
// can still be reorganised.
constexpr int kFullOfficeDataBlocks = 65534 - 256;

// The clients of MakeSampleClients for as many clients as fit in
// maxDataBlocks data blocks, the fixed cases included.
std::vector<SampleRecord> MakeFullSampleClients(uint64_t seed, SampleDate today,
                                                int maxDataBlocks = kFullOfficeDataBlocks);

// Writes the client pair (CLIENT.DB1 / .DB2) in the current directory through
// the Record Store. 0, or -1 when a file could not be written.
int WriteClientPair(const std::vector<SampleRecord>& records, const char* headerText);

// Writes CCONF.DAT (terminal number given, empty DataPath), UDETS.DAT,
// DB.LOK and the stand-in OVARDO.EXE and LOFTEN.EXE in the current
// directory. 0 or -1.
int WriteOfficeFiles(const char* terminal);

// Writes CCODE.DAT in the current directory: 400 company code records in
// the layout before TARBEN's conversion. 0 or -1.
int WriteCompanyCodes();

// One 126-character line: text padded with spaces (or cut) to 124, then
// the code.
std::string SampleLine(const std::string& text, const char* code);
