// A full check of a record file pair, for support tools and the
// reorganisation run: damage kept apart from the forms the suite's programs
// leave themselves.
#pragma once

#include <string>
#include <vector>

// Check results.
enum : int {
    kPairSound = 0,  // no damage; there may be notes
    kPairDamaged = 1,
    kPairUnreadable = 2,  // the files cannot be opened or locked
};

struct PairCheck {
    int result = kPairUnreadable;
    long liveRecords = 0;             // live entries found in the chains
    std::vector<std::string> damage;  // one message per fault, in plain words
    std::vector<std::string> notes;   // forms that are not damage
};

// Walks every directory slot's index chain, every live record's data chain
// and every block of both files of the pair named by SelectedSet
// (BaseName, IndexExt, DataExt, DataBlockSize), inside BeginAccess /
// EndAccess, and only reads: nothing is ever written or mended.
//
// Damage: partial blocks; links past the end of a file or into the
// directory; cycles; blocks shared by two chains or two records; entries of
// impossible length; keys holding a zero byte, in the wrong slot or out of
// order; bytes after a chain's last entry; header counters below the first
// free block or behind a block in use; records without an end mark, with a
// bad space-run code or whose end block links on; an entry that runs past
// its chain's last block unless taking the absent bytes as zero gives a
// whole entry (only its data block's high byte, zero, may be absent); an
// index block below the next free index block that no chain reaches,
// unless it is one of the leftovers below.
//
// Notes (the result stays kPairSound):
// - an entry whose zero last byte lies past its chain's end: readers take
//   the absent bytes as zero (and mend the chain, see MendOnRead);
// - header counters ahead of the file's end;
// - data blocks no live record reaches (replaces and deletes leave them),
//   and blocks of either file at or past the header's next free block;
// - an index block below the next free index block that no chain reaches,
//   left by an add or a mend that wrote the block and the counters but
//   stopped before linking it. Such a block has link 0 and holds either
//   nothing; or the tail of one entry (key bytes, none zero, then a data
//   block number) followed only by entries that are copies of entries the
//   chains reach (same key, same data block; a copy may lack the deletion
//   mark its original got later), then zeros; or one entry then zeros, when
//   that entry's key belongs to a chain whose entries end at or past the
//   end of its last block and sorts after the chain's last live key (an add
//   at the end of a full chain, never seen by any reader; once later adds
//   have changed that chain, such a block cannot be told from a lost
//   one-entry block and counts as damage). Any other
//   unreached index block holds keys no reader can see (as after a zeroed
//   directory slot or link) and is damage.
//
// Returns out->result: kPairSound, kPairDamaged or kPairUnreadable.
int CheckRecordPair(PairCheck* out);

// The same check for a caller that reads every live record of the pair
// next with ReadRecord, but the one stored under skippedKey, and runs the
// whole check when a read finds damage: the texts of those records are left
// to the reading (whether each space-run code is followed by three digits,
// and whether the text has an end mark in the block that ends its chain:
// ReadRecord ends with kStoreDamaged otherwise), since looking at every
// text twice costs about as much as the reading itself. Their chains, and
// everything else, are checked as CheckRecordPair checks them. A pair with damage of any
// kind gives kPairDamaged; its messages can differ from the whole check's
// (a bad code can show as another fault), so a caller that shows them runs
// the whole check for them.
int CheckRecordPairBeforeReading(PairCheck* out, const char* skippedKey);

// The same check, appending the damage messages only (no notes).
int CheckRecordFiles(std::vector<std::string>* messages);
