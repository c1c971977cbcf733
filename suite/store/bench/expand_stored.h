// A stored record text expanded as a read of the pair expands it, for the
// benchmarks that time the texts alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "suite/store/text_coding.h"

namespace benchtexts {

// A data block's bytes of text (a block of 128 bytes less its link).
constexpr std::size_t kDataPayload = 126;

// Expands the n stored bytes at text into buffer (size bytes with the
// terminator) a data block's payload at a time, as a read does; the
// expanded length, or -1 when the text did not end.
inline long ExpandStoredText(const uint8_t* text, std::size_t n, char* buffer, std::size_t size) {
    RecordTextDecoder decoder(buffer, size);
    RecordTextDecoder::Result r = RecordTextDecoder::kMore;
    for (std::size_t at = 0; at < n && r == RecordTextDecoder::kMore; at += kDataPayload)
        r = decoder.Feed(text + at, std::min(kDataPayload, n - at));
    decoder.Finish();
    return r == RecordTextDecoder::kDone ? static_cast<long>(std::strlen(buffer)) : -1;
}

}  // namespace benchtexts
