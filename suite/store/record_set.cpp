// The selected record set, the five set slots and the key slot mapping.
#include <cstring>

#include "suite/store/store.h"

namespace {

RecordSet StartState() {
    RecordSet set{};
    set.IndexFile = -1;
    set.DataFile = -1;
    set.DataBlockSize = 128;
    return set;
}

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kSetSlots;
}

// 'a'..'z' as 'A'..'Z', '0'..'9' as 'A'..'J', anything else as 'Z'.
int SlotLetter(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return 'Z' - 'A';
}

}  // namespace

RecordSet SelectedSet = StartState();
SetSlot SetSlots[kSetSlots] = {
    {StartState()}, {StartState()}, {StartState()}, {StartState()}, {StartState()}};
uint16_t StoreWriteFailed = 0;
uint16_t MendOnRead = 1;

// Closes no files and leaves SetSlots as they are.
void ResetRecordSet() {
    SelectedSet = StartState();
}

void SaveRecordSet(int slot) {
    if (!ValidSlot(slot)) {
        SelectedSet.StoreStatus = kStoreRefused;
        return;
    }
    SetSlots[slot].State = SelectedSet;
}

// Replaces the whole selected state, StoreStatus included; changes not stored with SaveRecordSet
// are lost.
void SelectRecordSet(int slot) {
    if (!ValidSlot(slot)) {
        SelectedSet.StoreStatus = kStoreRefused;
        return;
    }
    SelectedSet = SetSlots[slot].State;
}

// Gives 0 to 675: "B7" is 1 * 26 + 7 = 33, and an empty key counts as two spaces, 25 * 26 + 25 =
// 675.
int SlotOfKey(const char* key) {
    unsigned char c1 = key[0] != 0 ? static_cast<unsigned char>(key[0]) : ' ';
    // key[0] is tested again so that an empty key is not read past its zero byte.
    unsigned char c2 = key[0] != 0 && key[1] != 0 ? static_cast<unsigned char>(key[1]) : ' ';
    return SlotLetter(c1) * 26 + SlotLetter(c2);
}

// Returns the source field's full length plus one for its delimiter, even when the copy is cut:
// "AB\tC" into 2 bytes with TerminateFields 1 stores "A" and a zero byte, and returns 3.
int CopyField(const char* source, char* target, std::size_t targetSize) {
    std::size_t length = 0;
    while (source[length] != 0 && source[length] != '\t' && source[length] != '\n' &&
           source[length] != '\f')
        ++length;
    std::size_t room = targetSize;
    if (SelectedSet.TerminateFields == 1 && room > 0) --room;
    std::size_t copied = length < room ? length : room;
    if (copied > 0) std::memcpy(target, source, copied);
    if (SelectedSet.TerminateFields == 1 && targetSize > 0) target[copied] = 0;
    return static_cast<int>(length) + 1;
}
