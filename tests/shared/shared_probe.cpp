// shared_probe: the lock and coherence checks of the shared-office test,
// run as real processes on the two mounts of one shared volume.
//
//   shared_probe hold DIR FILE OFFSET     locks byte OFFSET of FILE, says "held", keeps it
//                                         until standard input ends or the process dies
//   shared_probe try DIR FILE OFFSET      one lock request: "granted" (0), "conflict" (1),
//                                         "error" (2)
//   shared_probe wait-store DIR N         the store lock N of DIR (as workstation 12):
//                                         says "waiting" once a request met a conflict,
//                                         then "granted" when it got it (0); 1 when it was
//                                         granted without waiting, 2 on a failure
//   shared_probe wait-add DIR KEY         the same for an add of KEY to DIR's CLIENT pair,
//                                         which waits for the pair's byte-0 locks
//   shared_probe coherence DIR_A DIR_B ROUNDS
//                                         a process on each directory (the same directory
//                                         of the volume through two mounts); in turn one
//                                         replaces a record and adds one through the store,
//                                         the other reads both back; then the same with
//                                         plain positioned writes and reads and appends;
//                                         prints the stale counts, 0 when none was stale
//
// Every hand-over between the processes is a message on a pipe, never a
// pause: the reader reads only after the writer has said it is done.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "suite/host/clock.h"
#include "suite/host/files.h"
#include "suite/runtime/config.h"
#include "suite/store/store.h"

namespace {

constexpr char kWorkstation[] = " 12";

int Usage() {
    std::fprintf(stderr,
                 "usage: shared_probe hold|try DIR FILE OFFSET | wait-store DIR N |\n"
                 "       wait-add DIR KEY | coherence DIR_A DIR_B ROUNDS\n");
    return 2;
}

bool EnterOffice(const char* dir) {
    if (chdir(dir) != 0) {
        std::perror(dir);
        return false;
    }
    std::memcpy(Config.StationCode, kWorkstation, sizeof kWorkstation);
    Config.DataPath[0] = '\0';
    return true;
}

void Say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

int LockOnce(const char* file, long offset, int* handle) {
    *handle = host::OpenFile(file, host::kFileReadWrite, host::kFileRaw);
    if (*handle < 0) return host::kLockError;
    return host::LockRegion(*handle, offset, 1);
}

int Hold(const char* file, long offset) {
    int handle = -1;
    const int r = LockOnce(file, offset, &handle);
    if (r != host::kLockGranted) {
        Say(r == host::kLockConflict ? "conflict" : "error");
        return r == host::kLockConflict ? 1 : 2;
    }
    Say("held");
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}

int Try(const char* file, long offset) {
    int handle = -1;
    const int r = LockOnce(file, offset, &handle);
    Say(r == host::kLockGranted ? "granted" : r == host::kLockConflict ? "conflict" : "error");
    return r == host::kLockGranted ? 0 : r == host::kLockConflict ? 1 : 2;
}

void SelectClientPair() {
    ResetRecordSet();
    std::strcpy(SelectedSet.BaseName, "CLIENT");
    std::strcpy(SelectedSet.IndexExt, ".DB1");
    std::strcpy(SelectedSet.DataExt, ".DB2");
    SelectedSet.DataBlockSize = 128;
}

// Runs work (one store call) on a thread of its own while this thread
// watches the store's lock request count: more than `alone` requests
// means a request met a conflict and is being retried, and "waiting" is
// said, once. The store is used by the worker thread only.
int WaitFor(unsigned long alone, uint16_t (*work)()) {
    std::atomic<bool> finished{false};
    uint16_t status = kStoreAccessFailed;
    std::thread worker([&] {
        status = work();
        finished = true;
    });
    bool waited = false;
    while (!finished) {
        if (!waited && std::atomic_ref<unsigned long>(StoreLockCalls).load() > alone) {
            Say("waiting");
            waited = true;
        }
        host::Pause(1);
    }
    worker.join();
    if (status != kStoreOk) {
        std::printf("failed: status %u\n", status);
        return 2;
    }
    if (waited) {
        Say("granted");
    } else {
        std::printf("granted without waiting (%lu lock requests)\n", StoreLockCalls);
    }
    return waited ? 0 : 1;
}

const char* addKey = nullptr;

uint16_t AddOne() {
    SelectClientPair();
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus != kStoreOk) return SelectedSet.StoreStatus;
    std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "%s", addKey);
    StoreLockCalls = 0;
    AddRecord("ADDED WHILE ANOTHER WORKSTATION HELD THE PAIR");
    return SelectedSet.StoreStatus;
}

int storeByte = 0;
uint16_t LockTheStore() {
    return LockStore(storeByte);
}

// --- coherence -------------------------------------------------------------

struct Channel {
    int toPeer, fromPeer;
    bool Send(long value) const { return write(toPeer, &value, sizeof value) == sizeof value; }
    bool Receive(long* value) const {
        return read(fromPeer, value, sizeof *value) == sizeof *value;
    }
};

constexpr char kAnchor[] = "COHERENCE_A";
constexpr char kTarget[] = "COHERENCE_B";

std::string TextOf(long round) {
    char text[160];
    std::snprintf(text, sizeof text, "ROUND %ld OF THE COHERENCE CHECK %0100ld", round, round);
    return text;
}

// The text of kTarget as this process reads it now; "" when not found.
std::string ReadTarget() {
    std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "%s", kAnchor);
    NextRecord();
    if (SelectedSet.StoreStatus != kStoreOk || std::strcmp(SelectedSet.CurrentKey, kTarget) != 0)
        return "";
    char text[512];
    ReadRecord(text, sizeof text);
    return SelectedSet.StoreStatus == kStoreOk ? text : "";
}

// Whether the key of round has been added, read as this process sees it.
bool HasAppend(long round) {
    char key[32];
    std::snprintf(key, sizeof key, "COHERENT%06ld", round);
    std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "%s", key);
    PreviousRecord();  // onto the record before the key, or the first
    for (int i = 0; i < 3 && SelectedSet.StoreStatus == kStoreOk; ++i) {
        if (std::strcmp(SelectedSet.CurrentKey, key) == 0) return true;
        NextRecord();
    }
    return false;
}

// One side of the store rounds: writes on its own rounds, reads on the
// peer's. Counts the rounds it read stale.
long StoreRounds(const Channel& peer, bool first, long rounds, long* failures) {
    long stale = 0;
    for (long round = 0; round < rounds; ++round) {
        const bool writes = (round % 2 == 0) == first;
        long said = -1;
        if (writes) {
            const std::string text = TextOf(round);
            std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "%s", kTarget);
            ReplaceRecord(text.c_str());
            if (SelectedSet.StoreStatus != kStoreOk) ++*failures;
            std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "COHERENT%06ld",
                          round);
            AddRecord("APPENDED");
            if (SelectedSet.StoreStatus != kStoreOk) ++*failures;
            if (!peer.Send(round) || !peer.Receive(&said)) return -1;
        } else {
            if (!peer.Receive(&said) || said != round) return -1;
            if (ReadTarget() != TextOf(round) || !HasAppend(round)) ++stale;
            if (!peer.Send(round)) return -1;
        }
    }
    return stale;
}

// The same with plain file calls: an overwrite of 4 KB at a place that
// moves, and an append, on a file of the directory. Returns the rounds
// whose size (fstat) was read stale, and counts those whose bytes were.
long FileRounds(const Channel& peer, bool first, long rounds, long* failures, long* staleData) {
    const int fd = open("COHERENT.BIN", O_RDWR);
    if (fd < 0) return -1;
    long stale = 0;
    char block[4096], back[4096];
    for (long round = 0; round < rounds; ++round) {
        const bool writes = (round % 2 == 0) == first;
        const off_t at = (round % 16) * sizeof block;
        std::memset(block, static_cast<int>('A' + round % 26), sizeof block);
        std::snprintf(block, 32, "round %ld", round);
        long said = -1;
        if (writes) {
            if (pwrite(fd, block, sizeof block, at) != sizeof block) ++*failures;
            if (pwrite(fd, block, 16, 16 * sizeof block + round * 16) != 16) ++*failures;
            if (!peer.Send(round) || !peer.Receive(&said)) return -1;
        } else {
            if (!peer.Receive(&said) || said != round) return -1;
            struct stat st;
            const bool sized =
                fstat(fd, &st) == 0 &&
                st.st_size == static_cast<off_t>(16 * sizeof block + round * 16 + 16);
            const bool same = pread(fd, back, sizeof back, at) == sizeof back &&
                              std::memcmp(back, block, sizeof back) == 0;
            if (!same) ++*staleData;
            if (!sized) ++stale;
            if (!peer.Send(round)) return -1;
        }
    }
    close(fd);
    return stale;
}

int Coherence(const char* dirA, const char* dirB, long rounds) {
    // The pair and the file are made through the first directory.
    if (!EnterOffice(dirA)) return 2;
    SelectClientPair();
    OpenRecordSet(0);
    if (SelectedSet.StoreStatus != kStoreOk) return 2;
    for (const char* key : {kAnchor, kTarget}) {
        std::snprintf(SelectedSet.CurrentKey, sizeof SelectedSet.CurrentKey, "%s", key);
        AddRecord(TextOf(-1).c_str());
        if (SelectedSet.StoreStatus != kStoreOk) return 2;
    }
    const int made = open("COHERENT.BIN", O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (made < 0 || close(made) != 0) return 2;

    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    const bool first = child != 0;
    if (!first) {
        close(down[1]);
        close(up[0]);
        if (!EnterOffice(dirB)) _exit(2);
        SelectClientPair();
        OpenRecordSet(0);
    } else {
        close(down[0]);
        close(up[1]);
    }
    const Channel peer = first ? Channel{down[1], up[0]} : Channel{up[1], down[0]};
    long failures = 0;
    const long storeStale = StoreRounds(peer, first, rounds, &failures);
    long dataStale = 0;
    const long sizeStale =
        storeStale < 0 ? -1 : FileRounds(peer, first, rounds, &failures, &dataStale);
    if (!first) {
        // The reader's counts go to the first process, which prints them.
        peer.Send(storeStale);
        peer.Send(sizeStale);
        peer.Send(dataStale);
        peer.Send(failures);
        _exit(0);
    }
    long childStore = -1, childSize = -1, childData = -1, childFailures = -1;
    const bool heard = peer.Receive(&childStore) && peer.Receive(&childSize) &&
                       peer.Receive(&childData) && peer.Receive(&childFailures);
    int status = 0;
    waitpid(child, &status, 0);
    if (!heard || storeStale < 0 || sizeStale < 0 || childStore < 0 || childSize < 0) {
        std::printf("coherence: a process stopped part way\n");
        return 2;
    }
    // Each side read on half of the rounds.
    const long store = storeStale + childStore, size = sizeStale + childSize;
    const long data = dataStale + childData, failed = failures + childFailures;
    std::printf("stale: store %ld, file bytes %ld, file size %ld of %ld rounds; failed calls %ld\n",
                store, data, size, rounds, failed);
    return store + data + size + failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if ((command == "hold" || command == "try") && argc == 5) {
        if (!EnterOffice(argv[2])) return 2;
        const long offset = std::strtol(argv[4], nullptr, 10);
        return command == "hold" ? Hold(argv[3], offset) : Try(argv[3], offset);
    }
    if (command == "wait-store" && argc == 4) {
        if (!EnterOffice(argv[2])) return 2;
        storeByte = std::atoi(argv[3]);
        StoreLockCalls = 0;
        const int result = WaitFor(1, LockTheStore);
        UnlockStore(storeByte);
        return result;
    }
    if (command == "wait-add" && argc == 4) {
        if (!EnterOffice(argv[2])) return 2;
        addKey = argv[3];
        // Without a conflict the add asks for each byte-0 lock and lets it go
        // again: four requests.
        return WaitFor(4, AddOne);
    }
    if (command == "coherence" && argc == 5) return Coherence(argv[2], argv[3], std::atol(argv[4]));
    return Usage();
}
