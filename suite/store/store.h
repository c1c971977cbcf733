// The Record Store: keyed text records in pairs of block files.
//
// A pair is an index file (".DB1": a 676-slot directory of two-character key
// prefixes, a header block, then chains of 128-byte index blocks holding
// the keys) and a data file (".DB2": chains of DataBlockSize-byte blocks
// holding the record texts, runs of five or more spaces coded as byte 251
// and three digits, the text ended by byte 252). Every workstation of the
// office shares the pairs live, so the layout is kept byte for byte.
//
// A program works through one selected RecordSet (SelectedSet): it fills
// the base name, the extensions and DataBlockSize, opens the set into one
// of five SetSlots, puts a key into CurrentKey before a keyed operation and
// reads StoreStatus after it. Every operation opens the two files, takes
// their locks, does its work and closes them again, so nothing is cached
// between operations; after taking the locks it makes sure that the names
// still name the files it opened (another program may have put a new pair
// in place while it waited) and opens the names again when they do not.
//
// A set with KeepOpen 1 holds its files and locks from one operation to the
// next (a workstation whose number begins with '0' takes no locks and works
// alone), so nobody else can change them meanwhile: the store keeps every
// block it has read in memory and writes behind, taking written blocks into
// memory and writing them through in large pieces (when a megabyte
// has gathered, at FlushRecordSet, and before the files are let go by an
// EndAccess with KeepOpen 0, CloseRecordSet or ReleaseRecordSet). A failed
// write-through sets StoreWriteFailed and kStoreWriteError as a failed
// direct write does. Until then other programs reading the files (and other
// sets of this program on the same pair) do not see those writes.
//
// No operation ever loops for ever, reads or writes outside a file's blocks
// or a caller's buffer, or crashes on a damaged pair: a damaged structure
// ends the operation with kStoreDamaged. A write that failed, or that would
// need a block number beyond the 16-bit limits, sets StoreWriteFailed; a
// refused add or replace leaves the pair exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Client records

constexpr int kLineLength = 126;      // one RecordLine
constexpr int kLineTextLength = 124;  // its text; the LineCode follows
constexpr int kRecordBufferSize = 25000;
constexpr int kMaxRecordLines = kRecordBufferSize / kLineLength;  // 198

// Two characters: the kind of block ('M', 'X', 'H', ...) and the line of the
// block ('1', '2', '3'; 'A' marks a continuation line).
struct LineCode {
    char Kind;
    char Number;
    // True when the code is the two characters of code (e.g. "H1").
    bool Is(const char* code) const { return Kind == code[0] && Number == code[1]; }
};

// One line of a client record: 124 characters of text, then its code.
struct RecordLine {
    char Text[kLineTextLength];
    LineCode Code;
};
static_assert(sizeof(RecordLine) == kLineLength);

// The text of one client: 126-character lines without separators, then a
// zero byte. Sized like every reader's buffer.
struct ClientRecord {
    char Text[kRecordBufferSize];

    // The 0-based line i starts at Text + i * kLineLength.
    char* Line(int i) { return Text + i * kLineLength; }
    const char* Line(int i) const { return Text + i * kLineLength; }
    LineCode CodeOf(int i) const {
        return LineCode{Text[i * kLineLength + kLineTextLength],
                        Text[i * kLineLength + kLineTextLength + 1]};
    }
};

// ---------------------------------------------------------------------------
// Format constants

constexpr int kIndexBlockSize = 128;
constexpr int kDirectorySlots = 676;  // 26 x 26 two-character prefixes
constexpr int kHeaderBlock = 12;      // block number of the header block
constexpr int kFirstIndexBlock = 13;  // first index block of a new file
constexpr int kNewIndexFileSize = 1536;
constexpr uint16_t kLastDataBlockLink = 65535;  // data link: last block
constexpr uint8_t kSpaceRunCode = 251;
constexpr uint8_t kRecordEndMark = 252;
constexpr uint8_t kDeletedKeyMark = 255;  // over the third key byte
constexpr int kKeyLength = 79;            // longest key
constexpr int kHeaderTextLength = 69;

// Highest block numbers the 16-bit header counters can allocate without
// wrapping: data block 65535 would read as the "last block" link, and the
// next-free counter must be able to name the block after the last one.
constexpr uint16_t kMaxDataBlock = 65534;
constexpr uint16_t kMaxIndexBlock = 65534;

// The directory slot of a key (0 .. 675), from its first two characters
// after padding to three with spaces: 'a'..'z' as 'A'..'Z', '0'..'9' as
// 'A'..'J', anything else as 'Z'.
int SlotOfKey(const char* key);

// ---------------------------------------------------------------------------
// Status

// StoreStatus values.
constexpr uint16_t kStoreOk = 0;
constexpr uint16_t kStoreNotFound = 1;  // not found, end of the store, or the pair cannot be opened
constexpr uint16_t kStoreDamaged = 2;   // the pair's structure is damaged; the operation stopped
constexpr uint16_t kStoreAccessFailed = 3;  // a file would not open, a lock failed other than
                                            // by another holder's conflict, or a read failed
                                            // (a lost connection, an I/O error): never
                                            // taken for "not found" or damage
constexpr uint16_t kStoreWriteError = 4;    // a block write failed, or a write was refused
                                            // (block limit); StoreWriteFailed is set too
constexpr uint16_t kStoreTruncated = 5;     // ReadRecord: the text did not fit the buffer
constexpr uint16_t kStoreExists = 1;        // CreateRecordFiles: the index file exists already
                                            // (the value of kStoreNotFound; only it returns this)
constexpr uint16_t kStoreRefused = 6;       // the request cannot be carried out as asked: a
                                            // text holding byte 251 or 252, a key whose third
                                            // character is 255, DataBlockSize below 3, a slot
                                            // number outside 0..4; nothing was changed

// Set to 1 by any operation whose block write failed (disk full, file size
// limit, I/O error) or that refused an add or replace because it would
// need a block number beyond kMaxDataBlock / kMaxIndexBlock. Never cleared
// by the store: a caller that must know whether a pair was written
// completely clears it first and tests it afterwards (the reorganisation run
// refuses a fresh pair when it is set).
extern uint16_t StoreWriteFailed;

// How the reading operations (NextRecord and PreviousRecord, with the key
// searches and chain reads they make) take an index entry that runs past
// the last block of its chain, the form other programs of the suite leave
// when an entry's last bytes are zero (they link a new block only for
// non-zero bytes). Either way the absent bytes read as zero, so the walk
// returns the same records. 1 (the default): the chain is mended on the
// spot, given a new zero block at the next free index block, with the
// header counters written back. 0: nothing is written, so a walk and
// ReadRecord (which only ever reads) leave both files byte for byte as they
// were. AddRecord, ReplaceRecord and DeleteRecord are not affected: they
// take such an entry as they always do.
extern uint16_t MendOnRead;

// ---------------------------------------------------------------------------
// Record sets

struct RecordSet {
    char BaseName[64];  // path and name without extension, e.g. DataPath + "CLIENT"
    char IndexExt[5];   // ".DB1"
    char DataExt[5];    // ".DB2"
    int IndexFile;      // host handles, valid between BeginAccess and EndAccess;
    int DataFile;       // -1 otherwise
    char HeaderText[kHeaderTextLength + 1];
    char CreatedDate[9];  // DD/MM/YY, loaded by OpenRecordSet
    char UpdatedDate[9];
    char CurrentKey[kKeyLength + 1];  // the caller's key for keyed operations
    char EntryKey[kKeyLength + 1];    // key of the index entry read last
    uint16_t EntryDataBlock;          // its first data block (0: none)
    uint16_t StoreStatus;
    uint16_t DataBlockSize;   // data file block size; the caller sets it (128)
    uint16_t NextIndexBlock;  // copies of the header counters
    uint16_t NextDataBlock;
    uint16_t Open;             // 1 from OpenRecordSet to CloseRecordSet
    uint16_t KeepOpen;         // 1: EndAccess keeps files and locks; NextRecord
                               // continues from the kept position
    uint16_t TerminateFields;  // 1: CopyField zero-terminates its copy
    uint16_t SetNumber;        // the slot given to OpenRecordSet

    // Position in the index. CurrentBlock 0 means "no kept position": the
    // next NextRecord searches for CurrentKey again.
    uint16_t CurrentBlock;  // block and offset just after the entry read last
    uint16_t CurrentOffset;
    uint16_t EntryBlock;  // where the entry read last starts
    uint16_t EntryOffset;
    uint16_t PriorBlock;  // where the entry before it starts (0: none)
    uint16_t PriorOffset;
    uint16_t ForwardSlot;   // directory slot of the forward scan
    uint16_t BackwardSlot;  // and of the backward scan
    uint16_t EntryLength;   // length word of the entry read last
    uint16_t Scanning;      // internal flags of the operations
    uint16_t AtFirst;
    uint16_t FilesOpen;  // 1 while IndexFile and DataFile are open
};

// A saved copy of the whole selected state; the files are not held open
// by a slot (unless KeepOpen left them open when it was saved).
struct SetSlot {
    RecordSet State;
};

constexpr int kSetSlots = 5;

// The state every operation works on, and the five slots.
extern RecordSet SelectedSet;
extern SetSlot SetSlots[kSetSlots];

// Puts SelectedSet back to its start state: no names, no handles,
// DataBlockSize 128, every flag and position 0.
void ResetRecordSet();

// ---------------------------------------------------------------------------
// Operations on the selected set. Each leaves its result in
// SelectedSet.StoreStatus (and returns it where noted).

// Makes a new empty pair (under the store lock): a 1536-byte index file
// (eleven zero directory blocks and the header with today's date twice,
// HeaderText and the counters 13 and 1) and an empty data file. Returns and
// sets kStoreExists when the index file already exists (nothing is done),
// kStoreOk when the pair was made; kStoreWriteError (StoreWriteFailed set, nothing left
// behind) when writing failed; kStoreAccessFailed when the store lock failed.
uint16_t CreateRecordFiles();

// Opens the pair under the store lock to prove it exists and loads the
// dates and HeaderText; records slot as SetNumber and resets the position.
// StoreStatus 0 and Open 1; 1 when the pair cannot be opened (Open stays 0);
// kStoreDamaged when the index file is too short to hold its header;
// kStoreAccessFailed when the lock fails, the header read fails, or a file
// cannot be opened because the file system has lost it (host::IsLostAccess).
void OpenRecordSet(int slot);

// Writes the updated date (today) and HeaderText into the header; Open 0,
// KeepOpen 0, files written through, unlocked and closed. Nothing when Open
// is 0.
void CloseRecordSet();

// The same header write, but the files and locks stay held (KeepOpen
// becomes 1): Open 0, and what was written waits for FlushRecordSet or
// ReleaseRecordSet. For a program that must keep other workstations out of
// the pair after closing it (KLENDO holds the client and new pairs until its
// rotation is done).
void CloseRecordSetHeld();

// Writes every block the selected set holds in memory through to its files;
// with toDisk also flushes both files to the disk (fsync). Nothing to do
// when the files are not held. StoreStatus (and the result) 0, or
// kStoreWriteError with StoreWriteFailed set; the files stay held either
// way.
uint16_t FlushRecordSet(bool toDisk = false);

// The sizes and CRC-32s of both files of the selected set while it holds
// them (as host::FileChecksum gives them), from the blocks it holds, the
// rest read now: for a holder that has read its pair through and needs its
// checksums, without reading the files again. kStoreOk; kStoreNotFound when
// the set holds no files, holds writes not yet flushed, or a read failed
// (then the files are to be read by name).
uint16_t HeldPairChecksums(long long* indexSize, uint32_t* indexCrc, long long* dataSize,
                           uint32_t* dataCrc);

// Forgets the blocks the selected set holds in memory that are as they are
// in its files (blocks written but not yet flushed stay), keeping the files
// and locks: for a held set that will not be read again soon. Its next
// reads take their blocks from the files again.
void DropHeldBlocks();

// Lets the selected set's files go: writes held blocks through, releases
// the locks and closes the files; KeepOpen 0, Open unchanged. Safe on any
// path and when nothing is held (then it does nothing). StoreStatus (and
// the result) 0, or kStoreWriteError with StoreWriteFailed set when the
// write-through failed (the files are let go all the same). Save the set
// into its slot afterwards: a slot's copy still naming the old handles is
// taken as let go by the next operation on it.
uint16_t ReleaseRecordSet();

// Copies the whole selected state into slot / makes slot's state selected.
void SaveRecordSet(int slot);
void SelectRecordSet(int slot);

// CurrentKey becomes the next live key in store order (directory slot 0 ..
// 675, then order within the slot's chain); an empty CurrentKey gives the
// first record. When CurrentKey is not in the store the entry that ended the
// search is passed over and the one after it returned. StoreStatus 0, or 1
// at the end of the store (CurrentKey unchanged, positioned on it again).
// Every key a walk returns lies after the one before it in store order:
// an entry out of order, in the wrong slot or holding a zero byte ends the
// walk with kStoreDamaged, so a loop over NextRecord always ends.
void NextRecord();

// CurrentKey becomes the previous live key (StoreStatus 0). When CurrentKey
// is not found or is the first record, the set moves to the first record
// (StoreStatus 0 there too); CurrentKey and EntryKey are empty only when
// the store has no live record (StoreStatus 1). A backward step that does
// not move back in store order is kStoreDamaged, as for NextRecord.
void PreviousRecord();

// The text of the entry read last into buffer (bufferSize bytes including the
// zero terminator), space runs expanded, end mark cut. Never writes past
// the buffer: a longer text is cut to fit and gives kStoreTruncated. 1 when
// no entry has been read; kStoreDamaged when its data chain is damaged (a
// link past the end of the file, a cycle, a bad space-run code, no end
// mark, or a block holding the end of the text that links on); the buffer
// then holds the text read so far.
void ReadRecord(char* buffer, std::size_t bufferSize);
inline void ReadRecord(ClientRecord& record) {
    ReadRecord(record.Text, sizeof record.Text);
}

// Adds text (zero-terminated) under CurrentKey (non-empty) unless an existing
// key begins with CurrentKey (then StoreStatus 1, nothing changes).
// StoreStatus 0 when added. An empty CurrentKey is the fatal store error.
void AddRecord(const char* text);

// Rewrites the text of the record whose key is CurrentKey itself; 1 when
// there is none. Unlike the search of AddRecord, a key that merely begins
// with CurrentKey does not count, so another client's record is never
// replaced or deleted by a shorter key.
void ReplaceRecord(const char* text);

// Marks the entry whose key is CurrentKey itself deleted, then steps
// forward as NextRecord does, so CurrentKey becomes the next live key
// (StoreStatus 0) or, when no live key follows, stays on the deleted key
// (StoreStatus 1). Returns 0
// when an entry was marked, otherwise the status that stopped it
// (1 not found, or an error), so a caller can tell "deleted, and it was
// the last" from "not found".
uint16_t DeleteRecord();

// Free and total space of a drive (0 current, 1 A:, 2 B:, ...), saturated
// at 32 bits. FreeClusters counts clusters of kClusterBytes. All three are
// 0 when the drive cannot be asked; TotalBytes is 0 while the host layer
// cannot tell a drive's size.
constexpr uint32_t kClusterBytes = 4096;
extern uint32_t FreeBytes;
extern uint32_t FreeClusters;
extern uint32_t TotalBytes;
void FreeDiskSpace(int drive);

// Copies source up to (not including) the first tab, line feed, form feed
// or zero byte into target; returns the number of characters of the field
// plus 1. At most targetSize bytes are written (including the terminator,
// which is added when SelectedSet.TerminateFields is 1); a longer field is
// cut, the return value still counts the whole field.
int CopyField(const char* source, char* target, std::size_t targetSize);

// ---------------------------------------------------------------------------
// Locking

// The store lock: byte n of DataPath + "DB.LOK", retried while another
// holder has it. No lock call at all when TerminalNumber() begins with '0'.
// 0, or kStoreAccessFailed when DB.LOK cannot be opened or the lock fails
// for any reason other than a conflict.
uint16_t LockStore(int n);
uint16_t UnlockStore(int n);

// Opens both files of the selected set read-write and locks byte 0 of the
// index file, then of the data file (retrying on conflict only); nothing
// when they are already open. With the locks taken, each name is looked up
// again: when it no longer names the file opened (same device and inode),
// both are released and closed and the names opened and locked again, until
// they agree. So an operation that waited while another program replaced
// the pair works on the new pair. 0, or kStoreAccessFailed (nothing left
// open or locked) when a file would not open, a lock failed or a name could
// not be looked up.
uint16_t BeginAccess();
// Releases the locks (index file first) and closes both files, unless
// KeepOpen is 1; held blocks are written through first (with KeepOpen 1
// only when enough have gathered). 0, or kStoreWriteError (StoreWriteFailed
// set) when that write failed.
uint16_t EndAccess();

// Every lock and unlock request the store has made of the host layer in
// this process (a workstation whose number begins with '0' makes none).
extern unsigned long StoreLockCalls;

// ---------------------------------------------------------------------------
// The fatal store error

// "WARNING - Error writing data please report to Support Line"
extern const char kStoreFatalMessage[];

// Shows the fatal message and ends the program. The default closes every
// file, restores the terminal, writes the message to standard error and
// exits with status 1; the screen module may install a box instead. When a
// handler returns (tests, tools), the operation ends with kStoreWriteError,
// StoreWriteFailed set and nothing written.
using StoreFatalHandler = void (*)(const char* message);
void SetStoreFatalHandler(StoreFatalHandler handler);  // nullptr: the default
