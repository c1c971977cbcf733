// The stored form of a record text.
#include "suite/store/text_coding.h"

#include <cstring>

#include "suite/store/store.h"

namespace {

constexpr int kLongestCodedRun = 999;
constexpr int kShortestCodedRun = 5;

uint8_t* PutRunCode(uint8_t* out, int run) {
    out[0] = kSpaceRunCode;
    out[1] = static_cast<uint8_t>('0' + run / 100);
    out[2] = static_cast<uint8_t>('0' + run / 10 % 10);
    out[3] = static_cast<uint8_t>('0' + run % 10);
    return out + 4;
}

// A byte that stands for itself in the stored form.
bool IsPlain(uint8_t b) {
    return b != 0 && b != kSpaceRunCode && b != kRecordEndMark;
}

// How many bytes from p on stand for themselves: eight at a time while a
// word holds no 0, 251 or 252, then byte by byte.
std::size_t PlainLength(const uint8_t* p, std::size_t n) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        if (hasZeroByte(v) | hasZeroByte(v ^ (kOnes * kSpaceRunCode)) |
            hasZeroByte(v ^ (kOnes * kRecordEndMark)))
            break;
    }
    while (i < n && IsPlain(p[i])) ++i;
    return i;
}

}  // namespace

bool EncodeRecordText(const char* text, std::vector<uint8_t>* out) {
    // The stored form is never longer than the text and its end mark: a
    // code of four bytes stands for five spaces or more.
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    out->resize(std::strlen(text) + 1);
    uint8_t* at = out->data();
    while (*p != 0) {
        if (*p == kSpaceRunCode || *p == kRecordEndMark) return false;
        if (*p != ' ') {
            *at++ = *p++;
            continue;
        }
        int run = 0;
        while (p[run] == ' ') ++run;
        p += run;
        while (run > kLongestCodedRun) {
            at = PutRunCode(at, kLongestCodedRun);
            run -= kLongestCodedRun;
        }
        if (run >= kShortestCodedRun) {
            at = PutRunCode(at, run);
        } else {
            for (int i = 0; i < run; ++i) *at++ = ' ';
        }
    }
    *at++ = kRecordEndMark;
    out->resize(static_cast<std::size_t>(at - out->data()));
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
    std::size_t i = 0;
    while (i < count) {
        if (digits_ >= 0) {
            uint8_t b = bytes[i++];
            if (b < '0' || b > '9') return kBadCode;
            run_ = run_ * 10 + (b - '0');
            if (++digits_ == 3) {
                digits_ = -1;
                if (!Put(' ', static_cast<std::size_t>(run_))) return kDone;
            }
            continue;
        }
        // Text between the codes goes over in one copy.
        std::size_t n = PlainLength(bytes + i, count - i);
        if (n > 0) {
            std::size_t room = limit_ - length_;
            if (n > room) {
                if (room > 0) std::memcpy(buffer_ + length_, bytes + i, room);
                length_ = limit_;
                truncated_ = true;
                return kDone;
            }
            std::memcpy(buffer_ + length_, bytes + i, n);
            length_ += n;
            i += n;
            continue;
        }
        uint8_t b = bytes[i++];
        if (b != kSpaceRunCode) return kDone;  // the end mark, or a zero byte
        digits_ = 0;
        run_ = 0;
    }
    return kMore;
}

void RecordTextDecoder::Finish() {
    if (buffer_ != nullptr) buffer_[length_] = '\0';
}
