// A full check of a record file pair, for support tools.
#pragma once

#include <string>
#include <vector>

// CheckRecordFiles results.
enum : int {
    kPairSound = 0,
    kPairDamaged = 1,
    kPairUnreadable = 2,  // the files cannot be opened or locked
};

// Walks every directory slot's index chain and every live record's data
// chain of the pair named by SelectedSet (BaseName, IndexExt, DataExt,
// DataBlockSize), inside BeginAccess / EndAccess, and appends one message in
// plain words per fault found: links past the end of a file or into the
// directory, cycles, blocks shared by two chains, entries that run past
// their chain or have impossible lengths, keys in the wrong slot or out of
// order, header counters behind blocks in use, records without an end mark
// or with a bad space-run code. Changes nothing in the files. Returns
// kPairSound, kPairDamaged or kPairUnreadable.
int CheckRecordFiles(std::vector<std::string>* messages);
