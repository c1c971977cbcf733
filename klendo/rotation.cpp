// The rotation of the new pair into the client names.
#include "klendo/rotation.h"

#include <cstdio>

#include "suite/host/files.h"
#include "suite/runtime/config.h"

void MakePairNames(PairNames* names) {
    const int n = static_cast<int>(sizeof Config.DataPath);
    std::snprintf(names->clientIndex, sizeof names->clientIndex, "%.*sCLIENT.DB1", n,
                  Config.DataPath);
    std::snprintf(names->clientData, sizeof names->clientData, "%.*sCLIENT.DB2", n,
                  Config.DataPath);
    std::snprintf(names->newIndex, sizeof names->newIndex, "%.*sCTEMP.DB1", n, Config.DataPath);
    std::snprintf(names->newData, sizeof names->newData, "%.*sCTEMP.DB2", n, Config.DataPath);
}

bool PairFiles::Exists(const char* name) {
    return host::FileExists(name);
}

int PairFiles::Delete(const char* name) {
    return host::DeleteFile(name);
}

int PairFiles::Rename(const char* from, const char* to) {
    return host::RenameFile(from, to);
}

int PairFiles::Flush(const char* name) {
    const int handle = host::OpenFile(name, host::kFileReadWrite, host::kFileRaw);
    if (handle < 0) return -1;
    int status = host::FlushFile(handle);
    if (host::CloseFile(handle) != 0) status = -1;
    return status;
}

int PairFiles::FlushDirectory(const char* name) {
    return host::FlushDirectory(name);
}

PairFiles& HostPairFiles() {
    static PairFiles files;
    return files;
}

namespace {

// A file that is absent counts as deleted.
bool Gone(const char* name, PairFiles& files) {
    return !files.Exists(name) || files.Delete(name) == 0 || !files.Exists(name);
}

}  // namespace

int FlushNewPair(const PairNames& names, PairFiles& files) {
    if (files.Flush(names.newIndex) != 0 || files.Flush(names.newData) != 0 ||
        files.FlushDirectory(names.newIndex) != 0)
        return -1;
    return 0;
}

int RotatePair(const PairNames& names, PairFiles& files) {
    if (!Gone(names.clientIndex, files)) return kRotationNotStarted;
    return CompleteRotation(names, files);
}

int FindClientPairState(const PairNames& names, PairFiles& files) {
    const bool clientIndex = files.Exists(names.clientIndex);
    const bool clientData = files.Exists(names.clientData);
    const bool newIndex = files.Exists(names.newIndex);
    const bool newData = files.Exists(names.newData);
    if (clientIndex && clientData) return kPairInPlace;
    // After the first or second delete: the new pair whole under the CTEMP
    // names, the old data file perhaps still there.
    if (!clientIndex && newIndex && newData) return kRotationInterrupted;
    // After the first rename.
    if (clientIndex && !clientData && !newIndex && newData) return kRotationInterrupted;
    return kPairMissing;
}

bool NewPairWholeUnderTempNames(const PairNames& names, PairFiles& files) {
    return !files.Exists(names.clientIndex) && files.Exists(names.newIndex) &&
           files.Exists(names.newData);
}

int CompleteRotation(const PairNames& names, PairFiles& files) {
    if (files.Exists(names.newIndex)) {
        // Only ever from a state without the old index file: a client pair
        // still in place is never deleted here.
        if (files.Exists(names.clientIndex)) return kRotationNotStarted;
        if (!Gone(names.clientData, files)) return kRotationStopped;
        if (files.Rename(names.newIndex, names.clientIndex) != 0) return kRotationStopped;
    }
    if (files.Rename(names.newData, names.clientData) != 0) return kRotationStopped;
    // The renames are made durable; the pair is in place either way.
    files.FlushDirectory(names.clientIndex);
    return kRotated;
}
