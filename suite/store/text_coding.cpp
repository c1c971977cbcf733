// The stored form of a record text.
#include "suite/store/text_coding.h"

#include <cstring>

#include "suite/store/store.h"

namespace {

constexpr int kLongestCodedRun = 999;
constexpr int kShortestCodedRun = 5;

void PutRunCode(std::vector<uint8_t>* out, int run) {
    out->push_back(kSpaceRunCode);
    out->push_back(static_cast<uint8_t>('0' + run / 100));
    out->push_back(static_cast<uint8_t>('0' + run / 10 % 10));
    out->push_back(static_cast<uint8_t>('0' + run % 10));
}

}  // namespace

bool EncodeRecordText(const char* text, std::vector<uint8_t>* out) {
    out->clear();
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
        if (*p == kSpaceRunCode || *p == kRecordEndMark) return false;
        if (*p != ' ') {
            out->push_back(*p++);
            continue;
        }
        int run = 0;
        while (p[run] == ' ') ++run;
        p += run;
        while (run > kLongestCodedRun) {
            PutRunCode(out, kLongestCodedRun);
            run -= kLongestCodedRun;
        }
        if (run >= kShortestCodedRun)
            PutRunCode(out, run);
        else
            out->insert(out->end(), static_cast<std::size_t>(run), ' ');
    }
    out->push_back(kRecordEndMark);
    return true;
}

RecordTextDecoder::RecordTextDecoder(char* buffer, std::size_t size)
    : buffer_(size > 0 ? buffer : nullptr), limit_(size > 0 ? size - 1 : 0) {}

bool RecordTextDecoder::Put(char c, std::size_t count) {
    std::size_t room = limit_ - length_;
    if (count > room) {
        if (room > 0) std::memset(buffer_ + length_, c, room);
        length_ = limit_;
        truncated_ = true;
        return false;
    }
    if (count > 0) std::memset(buffer_ + length_, c, count);
    length_ += count;
    return true;
}

RecordTextDecoder::Result RecordTextDecoder::Feed(const uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (digits_ >= 0) {
            if (b < '0' || b > '9') return kBadCode;
            run_ = run_ * 10 + (b - '0');
            if (++digits_ == 3) {
                digits_ = -1;
                if (!Put(' ', static_cast<std::size_t>(run_))) return kDone;
            }
            continue;
        }
        if (b == kRecordEndMark || b == 0) return kDone;
        if (b == kSpaceRunCode) {
            digits_ = 0;
            run_ = 0;
            continue;
        }
        if (length_ == limit_) {
            truncated_ = true;
            return kDone;
        }
        buffer_[length_++] = static_cast<char>(b);
    }
    return kMore;
}

void RecordTextDecoder::Finish() {
    if (buffer_ != nullptr) buffer_[length_] = '\0';
}
