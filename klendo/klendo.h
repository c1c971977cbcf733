// KLENDO: the client database reorganisation, from start to hand-back.
//
// The run copies every client record that stays from the client pair
// (DataPath + CLIENT.DB1 / .DB2, record set slot 0) into a fresh pair
// (DataPath + CTEMP.DB1 / .DB2, slot 1), logs every removal in DELETED.TXT,
// puts the fresh pair in place under the client names, writes the counter
// file DB.DAT, offers a printout of the log and hands control back to the
// main office program.
//
// An office's client database is never put at risk: the run checks the pair
// and the free disk space before it changes anything, refuses to put a new
// pair in place after any failed write, flushes the new pair to disk before
// the old one is touched, and finishes a rotation that an earlier run could
// not complete.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Run state (reset by ResetRunState at the start of every run)

extern char DeleteOldQuotations;  // 'Y': drop quotations over 3 months old
extern char DeleteAddressOnly;    // 'Y': drop address-only clients
// Progress counters; 32 bits, so that no pair the format allows makes them
// wrap.
extern int32_t InputCount;
extern int32_t OutputCount;
extern int32_t DeletedCount;
// Records the pass added to the new pair (the Output row also counts the
// records that became address-only and were dropped at the copy step).
extern int32_t AddedCount;

// DB.DAT's counters as five-digit texts: entry 0 the output count (filled
// by WriteCounterFile), entries 1..14 the kept lines of each counted code.
constexpr int kCodeCountEntries = 15;
extern char CodeCounts[kCodeCountEntries][6];

// Why the run stopped short of (or during) putting the new pair in place;
// kRunOk while nothing has gone wrong.
enum RunFaultCode : int {
    kRunOk = 0,
    kFaultClientPair,      // the client pair cannot be opened
    kFaultNoRoom,          // not enough free disk space for a full copy
    kFaultLog,             // DELETED.TXT could not be created or written
    kFaultNewPair,         // the CTEMP pair could not be created, opened or written
    kFaultStore,           // reading the client pair failed (damaged, locked)
    kFaultKeyBlocked,      // a kept record could not be added under any key
    kFaultNotPlaced,       // the new pair could not be flushed, or the old one not removed
    kFaultRotation,        // the rotation stopped part way; the next run completes it
    kFaultDamaged,         // the client pair fails the store's full check
    kFaultNewPairUnsound,  // the new pair fails the check or holds the wrong count
    kFaultUnreadable,      // a file the run relies on could not be looked up or read
    kFaultPending,         // a stopped rotation or restore could not be finished
    kFaultConfiguration,   // CCONF.DAT missing, unreadable or without a terminal number;
                           // UDETS.DAT there but unreadable
    kFaultDataDirectory,   // the data directory CCONF.DAT names is missing or unusable
    kFaultSharedMount,     // the data directory's network mount loses locks or is stale
    // The data directory's file system lost its server (or the files, or
    // the locks) before the rotation renamed anything: nothing changed.
    kFaultConnectionLost,
    // The same while the rotation renamed: CLIENT.JNL waits for the next run.
    kFaultConnectionLostRotating,
};

// The exit status of a run that lost the connection to its data directory:
// it hands over to no program, since the next one would find the data gone
// too.
constexpr int kConnectionLostStatus = 3;
extern int RunFault;

void ResetRunState();

// ---------------------------------------------------------------------------
// The run

// The whole program. Returns only when no program could be started at the
// end, or the connection to the data directory was lost
// (kConnectionLostStatus); the result is then the exit status to end with
// (never 0).
int RunReorganisation();

// klendo --restore-backup [--yes]: the backup pair back in place of the
// client pair (the two change places), after a confirmation on standard
// input. Returns the exit status.
int RestoreBackupCommand(int argc, char** argv);

// StartScreen, then DateText and the company name on row 1 in Bright.
void DrawTitleLine();

// Completes a rotation an earlier run could not finish, checks the client
// pair and the free space, then creates the log and the CTEMP pair, runs
// the purge pass, closes both sets, flushes the new pair and rotates.
// Returns RunFault: kRunOk when the new pair is in place. A fault that came
// with an error of a lost connection (host::IsLostAccess: a read, write,
// lock or look-up the file system refused because its server, the files or
// the locks are gone) becomes kFaultConnectionLost, or
// kFaultConnectionLostRotating when the rotation had begun its renames.
// The message for a fault is left to the caller (ShowFaultMessage).
int ReorganiseDatabase();
// The failure box for a RunFault code.
void ShowFaultMessage(int fault);

// The purge pass over slot 0 into slot 1 (both open and saved, the log
// open). Sets RunFault and stops at the first failure, leaving the log
// without its closing line. It reads every live client record but the one
// under kSkippedKey, which it passes over.
void PurgeClients();
constexpr char kSkippedKey[] = "MOLP\tD\t001";

// ---------------------------------------------------------------------------
// Deleted-client log (DELETED.TXT, working directory) and DB.DAT

constexpr const char* kLogName = "DELETED.TXT";
// The log of the pass under way; it takes the log's name at the rotation,
// so a failed or refused run leaves the previous log as it was.
constexpr const char* kNewLogName = "DELETED.TMP";
extern const char kKindAddress[];  // "  -  Address"
extern const char kKindClient[];   // "  -  Client"
extern const char kKindMotor[];    // "  -  Motor"

// Creates the log of this pass as kNewLogName (an earlier one of that name
// is replaced). 0, or -1 when it cannot be created.
int OpenDeletedLog();
// One removal: the key with tabs as '_', the kind text, a line end. The
// lines are written in pieces of 64 KB, so -1 (a failed write) may come
// for an earlier line, at the line that fills a piece or at the close.
// 0 or -1.
int WriteLogLine(const char* key, const char* kind);
// The closing line with DeletedCount, then flushed to disk and closed.
// 0 or -1 (the log is closed either way).
int CloseDeletedLog();
// Closes the log as it stands, without the closing line, and removes it.
void AbandonDeletedLog();
// True when the pass's log on disk ends with its closing line, i.e. the
// pass that wrote it ran to its end.
bool DeletedLogIsComplete();

// The counter file, and the name the reorganisation writes it under
// before the rotation puts it in place (both in the data directory).
constexpr const char* kCounterName = "DB.DAT";
constexpr const char* kNewCounterName = "CTEMP.DAT";
// Writes DataPath + name, made new (a leftover plain file of that name
// given up, never written through a link) and flushed with its directory.
// 0, or -1 when it could not be written.
int WriteCounterFile(const char* name = kCounterName);

// Asks whether to print the log and prints it on Y.
void PrintDeletedLog();
