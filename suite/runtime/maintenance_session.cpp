// The office's maintenance session: the session locks of the working and
// the data directory, and the message of a refusal.
#include "suite/runtime/maintenance_session.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "suite/host/files.h"
#include "suite/host/session_lock.h"
#include "suite/runtime/config.h"

namespace {

constexpr int kPlaces = 2;  // the working directory, the data directory
int handles[kPlaces] = {-1, -1};

constexpr char kBusy[] = "Another maintenance session is using this office";
constexpr char kBusyAdvice[] = "Wait until it has ended, then run this again.";

// Why the lock file cannot be used, in a few words.
std::string Reason(int error) {
    switch (error) {
        case ELOOP:
            return "it is a symbolic link, which is never followed";
        case EISDIR:
            return "it is a directory";
        case host::kNotPlainLockFile:
            return "it is not a plain file (a FIFO, device or socket)";
        case host::kLockFileHasLinks:
            return "it is a file with more than one link, which is never written";
        case ENXIO:
            return "its drive has no host directory (set drive.<letter> in suite.ini)";
        default:
            return std::strerror(error);
    }
}

// The lock file of dosDir as a person finds it.
std::string Shown(const char* dosDir) {
    std::string dos = dosDir;
    dos += host::kSessionLockName;
    std::string hostPath;
    return host::ShownHostPath(dos.c_str(), &hostPath) ? hostPath : dos;
}

// True when the data directory is the working directory itself (then one
// lock holds both); a look-up that fails counts as another directory, whose
// lock then says what is wrong.
bool DataDirectoryIsWorking() {
    if (Config.DataPath[0] == '\0') return true;
    host::FileFacts working, data;
    return host::ProbeFile(".", &working) == host::kFilePresent &&
           host::ProbeFile(Config.DataPath, &data) == host::kFilePresent &&
           working.device == data.device && working.inode == data.inode;
}

int Take(int place, const char* dosDir, const char* program, std::string* refusal) {
    const host::SessionOwner owner{program, TerminalNumber()};
    std::string holder;
    const int taken = host::TakeSessionLock(dosDir, owner, &handles[place], &holder);
    if (taken == host::kSessionTaken) return kSessionStarted;
    if (taken == host::kSessionBusy)
        *refusal = std::string(kBusy) + (holder.empty() ? "" : ": " + holder) + ". " + kBusyAdvice;
    else
        *refusal = "The maintenance session lock " + Shown(dosDir) +
                   " cannot be used: " + Reason(host::LastError()) + ". Nothing has been changed.";
    return kSessionRefused;
}

}  // namespace

int BeginMaintenanceSession(const char* program, bool dataDirectoryToo, std::string* refusal) {
    refusal->clear();
    if (Take(0, "", program, refusal) != kSessionStarted) return kSessionRefused;
    if (dataDirectoryToo && !DataDirectoryIsWorking() &&
        Take(1, Config.DataPath, program, refusal) != kSessionStarted) {
        EndMaintenanceSession();
        return kSessionRefused;
    }
    return kSessionStarted;
}

void EndMaintenanceSession() {
    for (int& handle : handles) {
        // Closing a lock file nothing is written to after it was granted:
        // the close only lets the lock go.
        if (handle >= 0) (void)host::ReleaseSessionLock(handle);
        handle = -1;
    }
}

int MaintenanceSessionHandle(int which) {
    return which >= 0 && which < kPlaces ? handles[which] : -1;
}
