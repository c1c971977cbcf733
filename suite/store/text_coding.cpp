// The stored form of a record text.
#include "suite/store/text_coding.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when some byte of v is zero.
uint64_t HasZeroByte(uint64_t v) {
    return (v - kOnes) & ~v & kHighs;
}

uint64_t Word(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How many of the n bytes from p on are none of a, b and c: sixteen at a
// time with SSE2, else eight at a time in a word (in a word that holds one
// of them, the lowest flagged byte is the first: a false flag can only
// come above a true one).
std::size_t LengthWithout(const uint8_t* p, std::size_t n, uint8_t a, uint8_t b, uint8_t c) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
    const auto hitsAt = [&](std::size_t k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    for (; i + 16 <= n; i += 16) {
        const unsigned mask = hitsAt(i);
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
    // The last bytes: the sixteen that end the stretch, those already
    // looked at left out.
    if (i < n && n >= 16) {
        const unsigned mask = hitsAt(n - 16) >> (16 - (n - i));
        return i + (mask != 0 ? static_cast<std::size_t>(std::countr_zero(mask)) : n - i);
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t v = Word(p + i);
            uint64_t hits = HasZeroByte(v ^ (kOnes * a)) | HasZeroByte(v ^ (kOnes * b)) |
                            HasZeroByte(v ^ (kOnes * c));
            if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        }
    }
    while (i < n && p[i] != a && p[i] != b && p[i] != c) ++i;
    return i;
}

// How many of the n bytes from p on are spaces, before anything else.
std::size_t SpacesAt(const uint8_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned others =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces))) & 0xFFFFu;
        if (others != 0) return i + static_cast<std::size_t>(std::countr_zero(others));
    }
#endif
    while (i + 8 <= n && Word(p + i) == kOnes * ' ') i += 8;
    while (i < n && p[i] == ' ') ++i;
    return i;
}

// How many of the n bytes from p on lie before the first run of five or
// more spaces, byte 251 or byte 252 (the bytes before a run are never a
// space, so the first five spaces in a row found are a run's start). The
// scan stops early, at a place no such run or byte starts before, when
// fewer than twenty bytes are left; the caller goes on from there the slow
// way.
std::size_t LengthBeforeRun(const uint8_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    const __m128i code = _mm_set1_epi8(static_cast<char>(kSpaceRunCode));
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kRecordEndMark));
    const auto at = [p](std::size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    };
    for (; i + 16 + (kShortestCodedRun - 1) <= n; i += 16) {
        const __m128i v = at(i);
        __m128i run = _mm_cmpeq_epi8(v, spaces);
        for (int k = 1; k < kShortestCodedRun; ++k)
            run = _mm_and_si128(run, _mm_cmpeq_epi8(at(i + static_cast<std::size_t>(k)), spaces));
        const __m128i hits =
            _mm_or_si128(run, _mm_or_si128(_mm_cmpeq_epi8(v, code), _mm_cmpeq_epi8(v, mark)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    (void)p;
    (void)n;
    return i;
}

// One bit for each of the count (at most 64) bytes from p on that equals
// one of the values; nothing is read past p + count. Sixteen bytes at a
// time with SSE2, the last sixteen of the stretch read again where it ends
// inside a vector.
template <std::size_t N>
uint64_t EqualBits(const uint8_t* p, std::size_t count, const uint8_t (&values)[N]) {
    uint64_t bits = 0;
#if defined(__SSE2__)
    if (count >= 16) {
        __m128i wanted[N];
        for (std::size_t v = 0; v < N; ++v) wanted[v] = _mm_set1_epi8(static_cast<char>(values[v]));
        const auto at = [&](std::size_t k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            __m128i hits = _mm_cmpeq_epi8(bytes, wanted[0]);
            for (std::size_t v = 1; v < N; ++v)
                hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, wanted[v]));
            return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
        };
        if (count == 64) return at(0) | at(16) << 16 | at(32) << 32 | at(48) << 48;
        std::size_t k = 0;
        for (; k + 16 <= count; k += 16) bits |= at(k) << k;
        if (k < count) bits |= at(count - 16) >> (16 - (count - k)) << k;
        return bits;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t v = 0; v < N; ++v)
            if (p[i] == values[v]) bits |= uint64_t{1} << i;
    return bits;
}

constexpr uint8_t kStoredStops[] = {0, kSpaceRunCode, kRecordEndMark};
}  // namespace

uint64_t StoredTextScan::Bits(const uint8_t* p, std::size_t count) {
    return EqualBits(p, count, kStoredStops);
}

std::size_t StoredTextScan::NextFrom(std::size_t from) {
    while (from < n_) {
        const std::size_t base = from & ~std::size_t{63};
        if (base != base_) {
            base_ = base;
            bits_ = Bits(p_ + base, n_ - base < 64 ? n_ - base : 64);
        }
        const uint64_t ahead = bits_ >> (from - base);
        if (ahead != 0) return from + static_cast<std::size_t>(std::countr_zero(ahead));
        from = base + 64;
    }
    return n_;
}

std::size_t EncodeRecordTextInto(const char* text, std::size_t n, uint8_t* out) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint8_t* at = out;
    std::size_t i = 0;
    while (i < n) {
        // Words and the short runs of spaces between them go over as they
        // are; only a run of five or more, or a byte the stored form cannot
        // carry, stops the copy. Where the fast scan stopped short of the
        // end, the rest is taken up to its next space (nothing more when it
        // stopped at a run or a byte it found).
        std::size_t plain = LengthBeforeRun(p + i, n - i);
        plain += LengthWithout(p + i + plain, n - i - plain, ' ', kSpaceRunCode, kRecordEndMark);
        std::memcpy(at, p + i, plain);
        at += plain;
        i += plain;
        if (i == n) break;
        if (p[i] != ' ') return 0;  // 251 or 252: the stored form cannot carry it
        int run = static_cast<int>(SpacesAt(p + i, n - i));
        i += static_cast<std::size_t>(run);
        while (run > kLongestCodedRun) {
            at = PutRunCode(at, kLongestCodedRun);
            run -= kLongestCodedRun;
        }
        if (run >= kShortestCodedRun) {
            at = PutRunCode(at, run);
        } else {
            for (int k = 0; k < run; ++k) *at++ = ' ';
        }
    }
    *at++ = kRecordEndMark;
    return static_cast<std::size_t>(at - out);
}

bool EncodeRecordText(const char* text, std::vector<uint8_t>* out) {
    const std::size_t n = std::strlen(text);
    out->resize(EncodedRoom(n));
    const std::size_t length = EncodeRecordTextInto(text, n, out->data());
    out->resize(length);
    return length != 0;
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
    StoredTextScan scan(bytes, count);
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
        std::size_t n = scan.Next(i) - i;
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
        if (i + 3 <= count) {
            // The code's digits are all in these bytes: taken at once.
            const unsigned d0 = bytes[i] - unsigned{'0'}, d1 = bytes[i + 1] - unsigned{'0'},
                           d2 = bytes[i + 2] - unsigned{'0'};
            if (d0 > 9 || d1 > 9 || d2 > 9) return kBadCode;
            i += 3;
            if (!Put(' ', d0 * 100 + d1 * 10 + d2)) return kDone;
            continue;
        }
        digits_ = 0;
        run_ = 0;
    }
    return kMore;
}

void RecordTextDecoder::Finish() {
    if (buffer_ != nullptr) buffer_[length_] = '\0';
}
