// The new layout of the company codes: two runs of free records put in.
#include <cstring>

#include "tarben/conversion.h"

namespace {

// Where the free runs go in the new layout: after old record 149 and after
// old record 285, 25 and 75 records long.
constexpr int kFirstRunStart = 150, kFirstRunEnd = 175;    // new 150-174
constexpr int kSecondRunStart = 311, kSecondRunEnd = 386;  // new 311-385

void FreeRecord(uint8_t* record) {
    std::memset(record, ' ', kRecordSize - 2);
    std::memcpy(record + 4, "Available", 9);
    record[kRecordSize - 2] = '\r';
    record[kRecordSize - 1] = '\n';
}

}  // namespace

void BuildNewLayout(const uint8_t* old, uint8_t* out) {
    uint8_t free[kRecordSize];
    FreeRecord(free);
    for (int m = 0; m < kNewRecords; ++m) {
        int k = m;  // the old record that lands at m, or -1 for a free one
        if (m >= kSecondRunEnd)
            k = m - (kSecondRunEnd - kSecondRunStart) - (kFirstRunEnd - kFirstRunStart);
        else if (m >= kSecondRunStart)
            k = -1;
        else if (m >= kFirstRunEnd)
            k = m - (kFirstRunEnd - kFirstRunStart);
        else if (m >= kFirstRunStart)
            k = -1;
        const uint8_t* from = k < 0 ? free : old + static_cast<long>(k) * kRecordSize;
        std::memcpy(out + static_cast<long>(m) * kRecordSize, from, kRecordSize);
    }
}
