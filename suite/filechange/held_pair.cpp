// Holding a pair by its names, for a change made in place.
#include "suite/filechange/held_pair.h"

#include "suite/host/clock.h"
#include "suite/host/files.h"

namespace filechange {

namespace {

// Byte 0 of the file, retried while another handle holds it.
bool LockByteZero(int handle) {
    for (;;) {
        const int lock = host::LockRegion(handle, 0, 1);
        if (lock == host::kLockGranted) return true;
        if (lock != host::kLockConflict) return false;
        host::Pause(1);
    }
}

}  // namespace

int HoldPairByName(const std::string& index, const std::string& data, bool locks, HeldPair* pair,
                   std::string* failedName) {
    *pair = HeldPair{};
    pair->index = host::OpenFile(index.c_str(), host::kFileReadWrite, host::kFileRaw);
    if (pair->index < 0) {
        *failedName = index;
        return kPairNotHeld;
    }
    pair->data = host::OpenFile(data.c_str(), host::kFileReadWrite, host::kFileRaw);
    if (pair->data < 0) {
        *failedName = data;
        LetGoPair(pair);
        return kPairNotHeld;
    }
    if (!locks) return kPairHeld;
    const bool indexLocked = LockByteZero(pair->index);
    if (!indexLocked || !LockByteZero(pair->data)) {
        *failedName = indexLocked ? data : index;
        LetGoPair(pair);
        return kPairNotHeld;
    }
    return kPairHeld;
}

void LetGoPair(HeldPair* pair) {
    // Nothing is buffered in the host layer: what was written through these
    // handles is in the files already; the close drops the locks.
    if (pair->index >= 0) (void)host::CloseFile(pair->index);
    if (pair->data >= 0) (void)host::CloseFile(pair->data);
    *pair = HeldPair{};
}

}  // namespace filechange
