// A workstation as the suite's other programs are one, in a process of its
// own: for every change it opens CLIENT.DB1 and CLIENT.DB2 by name, locks
// byte 0 of the index file, asking again every millisecond for as long as
// another holder has it, then byte 0 of the data file the same way, makes
// the change through those two handles, releases the two bytes in the same
// order and closes both. It never looks again at what the names name: a
// change that waited for the locks goes into the files opened before the
// wait, whatever the names have come to stand for meanwhile. (The store's
// own BeginAccess looks both names up again once it has the locks; nothing
// here goes through that.)
//
// Written here, as those programs do it: the open of both names, read and
// write, through host::OpenFile (one open(2) of each name as spelt, the
// directory searched only when it is not there in that spelling) before any
// lock; the lock requests themselves (fcntl F_OFD_SETLK, byte 0, length 1,
// index file first), retried on EAGAIN / EACCES only, every millisecond,
// without limit; the releases in the same order; the close of both
// (host::CloseFile). Taken from the store: the change itself, AddRecord or
// ReplaceRecord (key search, index insertion, data chain, header counters),
// run on a held set attached to the two handles opened and locked here
// (StartHolding), so the store's BeginAccess finds the files open and
// neither locks nor looks up a name; FlushRecordSet writes the change
// through to the files before the locks are released.
//
//   protocol_workstation loop OFFICE TALLY TAG STOPFILE
//     adds clients under keys made from TAG and replaces its own, one change
//     every kPaceMicros; says "ready" once kChangesBefore were acknowledged,
//     and ends kAttemptsAfter attempts after STOPFILE has appeared.
//   protocol_workstation once OFFICE TALLY add|replace KEY VERSION
//     one change; says "refused" when a lock request is first refused,
//     "unopened" when a name first names no file (it tries again every
//     millisecond, for up to 10 seconds), and "done OUTCOME" at the end.
//
// Every attempt is a line of the tally file TALLY (protocol_workstation.h),
// written as soon as the workstation knows its outcome. Exit status 0; 1
// when a change failed other than by finding no file or no client; 2 on a
// bad command line.
#include "klendo/tests/protocol_workstation.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "suite/host/files.h"
#include "suite/store/held_sets.h"
#include "suite/store/store.h"

namespace {

using protocolws::TallyLine;

constexpr char kUsage[] =
    "usage: protocol_workstation loop OFFICE TALLY TAG STOPFILE\n"
    "       protocol_workstation once OFFICE TALLY add|replace KEY VERSION\n";

int tallyFd = -1;
bool sayRefused = false;  // once: tell the first refused lock request

void Say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void Note(const TallyLine& line) {
    const std::string text = protocolws::FormatTallyLine(line);
    if (write(tallyFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::perror("protocol_workstation: tally");
        std::exit(1);
    }
}

// Takes byte 0 of fd, asking again while another holder has it; false when
// a request fails for any other reason.
bool LockByteZero(int fd) {
    for (;;) {
        struct flock lock = protocolws::ByteZero(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return false;
        if (sayRefused) {
            Say("refused\n");
            sayRefused = false;
        }
        usleep(protocolws::kRetryMicros);
    }
}

// Releases byte 0 of fd. A release that fails is left to the close, which
// drops every lock the handle holds.
void UnlockByteZero(int fd) {
    struct flock lock = protocolws::ByteZero(F_UNLCK);
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

// One change under the locks; the outcome word of the tally, and in *why
// what failed.
std::string Change(bool add, const std::string& key, const std::string& text, std::string* why) {
    const int index = host::OpenFile("CLIENT.DB1", host::kFileReadWrite, host::kFileRaw);
    const int indexError = host::LastError();
    const int data = host::OpenFile("CLIENT.DB2", host::kFileReadWrite, host::kFileRaw);
    const int dataError = host::LastError();
    if (index < 0 || data < 0) {
        const int error = index < 0 ? indexError : dataError;
        if (index >= 0) (void)host::CloseFile(index);  // nothing was written
        if (data >= 0) (void)host::CloseFile(data);
        if (error == ENOENT) return "unopened";
        *why = std::string("open: ") + std::strerror(error);
        return "failed";
    }
    const int indexFd = host::HostDescriptor(index);
    const int dataFd = host::HostDescriptor(data);
    if (!LockByteZero(indexFd)) {
        *why = std::string("lock of the index file: ") + std::strerror(errno);
        (void)host::CloseFile(index);  // nothing was written
        (void)host::CloseFile(data);
        return "failed";
    }
    if (!LockByteZero(dataFd)) {
        *why = std::string("lock of the data file: ") + std::strerror(errno);
        UnlockByteZero(indexFd);
        (void)host::CloseFile(index);  // nothing was written
        (void)host::CloseFile(data);
        return "failed";
    }

    SelectedSet.IndexFile = index;
    SelectedSet.DataFile = data;
    SelectedSet.FilesOpen = 1;
    SelectedSet.KeepOpen = 1;
    StartHolding(index, data);
    StoreWriteFailed = 0;
    std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "%s", key.c_str());
    if (add)
        AddRecord(text.c_str());
    else
        ReplaceRecord(text.c_str());
    uint16_t status = SelectedSet.StoreStatus;
    if (FlushRecordSet(false) != kStoreOk && status == kStoreOk) status = kStoreWriteError;
    DropHolding(index, data);
    SelectedSet.IndexFile = SelectedSet.DataFile = -1;
    SelectedSet.FilesOpen = 0;
    SelectedSet.KeepOpen = 0;

    UnlockByteZero(indexFd);
    UnlockByteZero(dataFd);
    bool closed = host::CloseFile(index) == 0;
    closed = host::CloseFile(data) == 0 && closed;
    if (!closed && status == kStoreOk) status = kStoreWriteError;
    if (status == kStoreOk) return "ack";
    if (!add && status == kStoreNotFound) return "notfound";
    *why = "store status " + std::to_string(status);
    return "failed";
}

TallyLine Attempt(bool add, const std::string& key, int version) {
    std::string why;
    TallyLine line{Change(add, key, protocolws::ClientText(key, version), &why),
                   add ? "add" : "replace", version, key};
    Note(line);
    if (!why.empty())
        std::fprintf(stderr, "protocol_workstation: %s: %s\n", key.c_str(), why.c_str());
    return line;
}

// Keys spread over the directory, so that changes fall before and after
// the place a reorganisation's pass has reached.
std::string LoopKey(const std::string& tag, int n) {
    static const char* const kPrefixes[] = {"AB", "GR", "MO", "SM", "WH", "ZZ", "CA", "PE"};
    char key[64];
    std::snprintf(key, sizeof key, "%s%s-%05d\tA\t001", kPrefixes[n % 8], tag.c_str(), n);
    return key;
}

int Loop(const std::string& tag, const std::string& stopFile) {
    std::vector<std::string> own;  // its clients, as it was last told
    int attempts = 0, added = 0, acknowledged = 0, after = -1;
    bool ready = false, failed = false;
    while (after < protocolws::kAttemptsAfter) {
        if (!ready && acknowledged >= protocolws::kChangesBefore) {
            Say("ready\n");
            ready = true;
        }
        if (after < 0 && access(stopFile.c_str(), F_OK) == 0) after = 0;
        const bool add = own.empty() || attempts % 3 != 2;
        const std::string key = add ? LoopKey(tag, added) : own[attempts % own.size()];
        const TallyLine line = Attempt(add, key, attempts + 1);
        if (line.outcome == "ack") {
            ++acknowledged;
            if (add) own.push_back(key);
        } else if (line.outcome == "notfound") {
            std::erase(own, key);  // told it is gone: no more replaces of it
        } else if (line.outcome == "failed") {
            failed = true;
        }
        if (add && line.outcome != "unopened") ++added;
        ++attempts;
        if (after >= 0) ++after;
        usleep(protocolws::kPaceMicros);
    }
    return failed ? 1 : 0;
}

int Once(bool add, const std::string& key, int version) {
    sayRefused = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    TallyLine line;
    bool told = false;
    for (;;) {
        line = Attempt(add, key, version);
        if (line.outcome != "unopened" || std::chrono::steady_clock::now() > deadline) break;
        if (!told) Say("unopened\n");
        told = true;
        usleep(protocolws::kRetryMicros);
    }
    Say(("done " + line.outcome + "\n").c_str());
    return line.outcome == "failed" ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool loop = argc == 6 && std::strcmp(argv[1], "loop") == 0;
    const bool once = argc == 7 && std::strcmp(argv[1], "once") == 0 &&
                      (std::strcmp(argv[4], "add") == 0 || std::strcmp(argv[4], "replace") == 0);
    if (!loop && !once) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    tallyFd = open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (tallyFd < 0 || chdir(argv[2]) != 0) {
        std::perror("protocol_workstation");
        return 2;
    }
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, "CLIENT");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
    if (loop) return Loop(argv[4], argv[5]);
    return Once(std::strcmp(argv[4], "add") == 0, argv[5], std::atoi(argv[6]));
}
