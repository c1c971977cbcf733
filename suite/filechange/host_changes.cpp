// The host's file services for journaled changes, with overwrites of the
// files a program holds locked made through its locked handles.
#include <string>

#include "suite/filechange/file_change.h"
#include "suite/host/files.h"

namespace filechange {

namespace {

// Supplies the file calls that journaled changes run on, gathered in one table of function
// pointers, some taken straight from the host layer and some built here. Copy and Overwrite look
// in the shared table of held names before opening a file, so handles must be registered with
// HoldForOverwrite before the steps run and dropped with ForgetHeldFiles once they are no longer
// valid. Names match only as identical strings, and nothing here closes a held handle.
struct HeldName {
    std::string name;
    int handle = -1;
};
HeldName held[4];

int WriteWhole(const char* dosPath, const std::string& bytes) {
    const int handle = host::CreateNewFile(dosPath, host::kFileRaw);
    if (handle < 0) return -1;
    // A short write fails just as an error does: 60 of 100 bytes written gives -1. The partial
    // file is left for the caller.
    int status =
        host::WriteFile(handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) ? 0
                                                                                               : -1;
    if (status == 0 && host::FlushFile(handle) != 0) status = -1;
    if (host::CloseFile(handle) != 0) status = -1;
    return status;
}

int ReadWhole(const char* dosPath, std::string* bytes) {
    // Probing first tells an absent file from an unreadable one; a file that vanishes before the
    // open counts as an error, not as absent.
    const int found = host::ProbeFile(dosPath, nullptr);
    if (found != host::kFilePresent) return found;
    const int handle = host::OpenFile(dosPath, host::kFileRead, host::kFileRaw);
    if (handle < 0) return host::kFileProbeError;
    bytes->clear();
    char buffer[4096];
    for (;;) {
        const long n = host::ReadFile(handle, buffer, sizeof buffer);
        if (n < 0) {
            (void)host::CloseFile(handle);  // read only; the read error is reported
            return host::kFileProbeError;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
    return host::CloseFile(handle) == 0 ? host::kFilePresent : host::kFileProbeError;
}

// The handle a file is read from or written through: the held one, or one
// opened now (*opened then set, for the caller to close).
int HandleFor(const char* dosPath, int access, bool* opened) {
    const int kept = HeldHandle(dosPath);
    *opened = kept < 0;
    if (kept >= 0) return kept;
    return host::OpenFile(dosPath, access, host::kFileRaw);
}

int Copy(const char* fromDos, const char* toDos) {
    bool openedFrom = false;
    const int from = HandleFor(fromDos, host::kFileRead, &openedFrom);
    if (from < 0) return -1;
    const int to = host::CreateNewFile(toDos, host::kFileRaw);
    int status = to >= 0 && host::CopyWholeFile(from, to) == 0 ? 0 : -1;
    if (to >= 0 && host::CloseFile(to) != 0) status = -1;
    if (openedFrom) (void)host::CloseFile(from);  // read only
    return status;
}

int Overwrite(const char* fromDos, const char* toDos) {
    bool openedFrom = false, openedTo = false;
    const int from = HandleFor(fromDos, host::kFileRead, &openedFrom);
    if (from < 0) return -1;
    const int to = HandleFor(toDos, host::kFileReadWrite, &openedTo);
    int status = to >= 0 && host::OverwriteWholeFile(from, to) == 0 ? 0 : -1;
    // A held target stays open for its owner; the close of one opened here can still turn success
    // into failure.
    if (to >= 0 && openedTo && host::CloseFile(to) != 0) status = -1;
    if (openedFrom) (void)host::CloseFile(from);  // read only
    return status;
}

}  // namespace

const ChangeFiles& HostChangeFiles() {
    // Entries are matched by position, so their order must follow ChangeFiles; swapping rename and
    // replace would still compile.
    static const ChangeFiles files = {
        host::FileChecksum,
        host::RenameFile,
        host::ReplaceFile,
        host::DeleteFile,
        host::FlushDirectory,
        WriteWhole,
        ReadWhole,
        Copy,
        Overwrite,
        host::LastError,
    };
    return files;
}

void HoldForOverwrite(const std::string& dosPath, int handle) {
    for (HeldName& entry : held) {
        // Takes the first slot that is free or already has this name, so a repeated name gets the
        // new handle. With four other names held, nothing is recorded.
        if (entry.handle >= 0 && entry.name != dosPath) continue;
        entry.name = dosPath;
        entry.handle = handle;
        return;
    }
}

void ForgetHeldFiles() {
    for (HeldName& entry : held) entry = HeldName{};
}

int HeldHandle(const std::string& dosPath) {
    for (const HeldName& entry : held)
        if (entry.handle >= 0 && entry.name == dosPath) return entry.handle;
    return -1;
}

}  // namespace filechange
