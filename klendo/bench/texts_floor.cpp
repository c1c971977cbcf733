// The texts floor of the reorganisation benchmark.
#include "klendo/bench/texts_floor.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "klendo/bench/client_judge.h"
#include "klendo/klendo.h"
#include "suite/store/bench/expand_stored.h"
#include "suite/store/store.h"
#include "suite/store/text_coding.h"

// Times the in-memory work alone: each coded text is expanded, judged by JudgeClient and, if kept,
// coded again. Coding the inputs and comparing their keys come before the clock starts, so neither
// is counted. JudgeClient works in the global line table, so no other use of that table may
// overlap this call.
double TimeTextsFloor(const std::vector<SampleRecord>& records, long* kept) {
    using Clock = std::chrono::steady_clock;
    DeleteOldQuotations = 'N';
    DeleteAddressOnly = 'N';
    *kept = 0;
    std::vector<std::vector<uint8_t>> stored(records.size());
    std::vector<bool> passedOver(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!EncodeRecordText(records[i].text.c_str(), &stored[i])) return -1;
        passedOver[i] = records[i].key == kSkippedKey;
    }
    static char text[kRecordBufferSize];
    static uint8_t coded[EncodedRoom(kRecordBufferSize)];
    std::string judged;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (passedOver[i]) continue;
        if (benchtexts::ExpandStoredText(stored[i].data(), stored[i].size(), text, sizeof text) < 0)
            return -1;
        if (!JudgeClient(text, &judged)) continue;
        // The next kept client overwrites these bytes: only the cost of making them is wanted, and
        // a result of 0 is a failure.
        if (EncodeRecordTextInto(judged.data(), judged.size(), coded) == 0) return -1;
        ++*kept;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}
