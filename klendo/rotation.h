// Putting the new pair in place of the client pair, and finishing a
// rotation that an earlier run could not complete.
//
// The rotation keeps its order: delete CLIENT.DB1, delete CLIENT.DB2,
// rename CTEMP.DB1 to CLIENT.DB1, rename CTEMP.DB2 to CLIENT.DB2. Before
// the first delete both CTEMP files and their directory are flushed to
// disk, so from then on the complete new pair is on the disk, and the
// states a stop can leave are known: after the first delete the client
// index file is absent and the CTEMP pair complete; after the first rename
// the new index file stands under the client name and the new data file
// under the CTEMP name. A later run recognises those states and completes
// the rotation from there.
#pragma once

// The four file names, from DataPath.
struct PairNames {
    char clientIndex[40];
    char clientData[40];
    char newIndex[40];
    char newData[40];
};
void MakePairNames(PairNames* names);

// The file operations the rotation uses: the host's, or a test's own that
// fails or stops the process at a chosen step.
class PairFiles {
  public:
    virtual ~PairFiles() = default;
    virtual bool Exists(const char* name);
    virtual int Delete(const char* name);                  // 0 or -1
    virtual int Rename(const char* from, const char* to);  // 0 or -1
    virtual int Flush(const char* name);                   // the file's data to disk
    virtual int FlushDirectory(const char* name);          // the directory holding name
};
PairFiles& HostPairFiles();

enum RotationResult : int {
    kRotated = 0,
    kRotationNotStarted = 1,  // the client pair is untouched
    kRotationStopped = 2,     // stopped part way; a later run completes it
};

// Writes both CTEMP files and their directory through to the disk. 0 or -1.
int FlushNewPair(const PairNames& names, PairFiles& files);
// Rotates (the new pair flushed before).
int RotatePair(const PairNames& names, PairFiles& files);

enum ClientPairState : int {
    kPairInPlace = 0,          // both client files exist
    kRotationInterrupted = 1,  // one of the states an interrupted rotation leaves
    kPairMissing = 2,          // anything else without both client files
};
int FindClientPairState(const PairNames& names, PairFiles& files);
// True for the interrupted state in which the new pair still stands whole
// under the CTEMP names (and can be checked as a pair there).
bool NewPairWholeUnderTempNames(const PairNames& names, PairFiles& files);

// Completes an interrupted rotation from whichever of its states it is in.
int CompleteRotation(const PairNames& names, PairFiles& files);
