// A record file pair held for a change made in place: both files open for
// reading and writing, and, on a terminal that takes locks, byte 0 of each
// locked as every workstation locks it for an operation (the index file
// first, each retried while another holds it). Workstations that want the
// pair meanwhile wait, and then find it whole.
#pragma once

#include <string>

namespace filechange {

struct HeldPair {
    int index = -1;  // host file handles, -1 when not held
    int data = -1;
};

enum : int {
    kPairHeld = 0,
    kPairNotHeld = -1,  // a file would not open or lock: the name in *failedName
};
// Opens and, with locks, locks both files; waits (1 ms between tries) for
// as long as another holder keeps them. On failure nothing stays open.
int HoldPairByName(const std::string& index, const std::string& data, bool locks, HeldPair* pair,
                   std::string* failedName);
// Lets go of both files (the close drops the locks).
void LetGoPair(HeldPair* pair);

}  // namespace filechange
