// Stepping from one entry of the buffer to the next or the previous.
#include "suite/picklist/picklist_internal.h"

namespace picklist_internal {

uint8_t ItemByte(uint16_t offset) {
    return static_cast<uint8_t>(PickListState.Items[offset]);
}

int NextEntry() {
    uint16_t at = PickListState.CurrentOffset;
    // A buffer cut short (no TAB, or a terminator where one belongs) ends
    // the list there instead of being read past.
    while (ItemByte(at) != kEntryEnd) {
        if (ItemByte(at) == kListEnd || ItemByte(at) == 0 || at == UINT16_MAX) return 1;
        ++at;
    }
    if (at == UINT16_MAX) return 1;
    uint16_t next = static_cast<uint16_t>(at + 1);
    if (ItemByte(next) == kListEnd || ItemByte(next) == 0) return 1;
    PickListState.CurrentOffset = next;
    return 0;
}

int PrevEntry() {
    uint16_t current = PickListState.CurrentOffset;
    if (current == 0) return 1;
    uint16_t start = 0;
    for (int at = current - 2; at > 0; --at) {
        if (ItemByte(static_cast<uint16_t>(at)) == kEntryEnd) {
            start = static_cast<uint16_t>(at + 1);
            break;
        }
    }
    PickListState.CurrentOffset = start;
    return 0;
}

}  // namespace picklist_internal
