// One damaged-pair run: a record file pair taken from raw bytes and a short
// script of store operations on it. Shared by the fuzz target and the
// regression test of what it found.
//
// Input layout:
//   byte 0        flags: bit 0 locks (terminal "11", DB.LOK present) instead
//                 of none ("00"); bit 1 a data block size of 3 + byte 1 % 254
//                 instead of 128
//   byte 1        the data block size choice
//   bytes 2-3     n1, little-endian; then n1 bytes of the index file (.DB1)
//   2 bytes       n2; then n2 bytes of the data file (.DB2)
//   the rest      the operations, one code byte each and its arguments
// Lengths are cut to what the input holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Operation codes of the script.
enum FuzzOp : uint8_t {
    kFuzzFirst = 0,  // CurrentKey empty, NextRecord
    kFuzzNext,       // NextRecord
    kFuzzPrevious,   // PreviousRecord
    kFuzzRead,       // ReadRecord into a buffer of 1 + 100 * arg bytes
    kFuzzAdd,        // key, text
    kFuzzReplace,    // key, text
    kFuzzDelete,     // key
    kFuzzWalk,       // the whole store forward, reading every record
    kFuzzReopen,     // CloseRecordSet, OpenRecordSet
    kFuzzWalkBack,   // PreviousRecord until it stays put
    kFuzzKeepOpen,   // KeepOpen := arg & 1 (0 also ends the kept access)
    kFuzzCheck,      // CheckRecordFiles
    kFuzzOpCount
};
// Arguments: a key is a length byte (0..15 after % 16) and that many bytes;
// a text is one byte t: 255 gives a run of 1500 spaces and "x", else 2 * t
// characters of a pattern with space runs of 1 to 7.

constexpr int kFuzzMaxOps = 48;

// Pieces of an operation script (for seeds and tests): an operation code, a
// key argument, a one-byte argument.
inline std::string ScriptOp(FuzzOp op) {
    return std::string(1, static_cast<char>(op));
}
inline std::string ScriptKey(const std::string& key) {
    return static_cast<char>(key.size()) + key;
}
inline std::string ScriptByte(int b) {
    return std::string(1, static_cast<char>(b));
}

// The input made of the parts (for seeds and tests).
std::string MakeFuzzInput(uint8_t flags, uint8_t blockSizeChoice, const std::string& indexFile,
                          const std::string& dataFile, const std::string& ops);

// Runs the input in the working directory (which it fills with FUZZ.DB1,
// FUZZ.DB2 and DB.LOK). Returns "" when every operation ended and every
// invariant held, else what went wrong: a walk that met a key twice or did
// not end, a pair the checker called sound that an operation damaged, a
// locked access left behind. Memory faults are the sanitizers' to find.
std::string RunFuzzPair(const uint8_t* data, std::size_t size);
