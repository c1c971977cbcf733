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

// The four bytes of the code of every run up to the longest, in order.
struct RunCodes {
    uint8_t bytes[kLongestCodedRun + 1][4];
};

constexpr RunCodes MakeRunCodes() {
    RunCodes codes{};
    for (int run = 0; run <= kLongestCodedRun; ++run) {
        codes.bytes[run][0] = kSpaceRunCode;
        codes.bytes[run][1] = static_cast<uint8_t>('0' + run / 100);
        codes.bytes[run][2] = static_cast<uint8_t>('0' + run / 10 % 10);
        codes.bytes[run][3] = static_cast<uint8_t>('0' + run % 10);
    }
    return codes;
}

constexpr RunCodes kRunCodes = MakeRunCodes();

uint8_t* PutRunCode(uint8_t* out, std::size_t run) {
    std::memcpy(out, kRunCodes.bytes[run], 4);
    return out + 4;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
uint64_t Word(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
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

// The bits of 64 text bytes from p on: which are spaces, and which are
// bytes the stored form cannot carry (the space-run code, the end mark).
struct TextBits {
    uint64_t spaces;
    uint64_t refused;
};

TextBits TextBitsAt(const uint8_t* p) {
    TextBits bits{0, 0};
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i code = _mm_set1_epi8(static_cast<char>(kSpaceRunCode));
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kRecordEndMark));
    for (int k = 0; k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)));
        const auto refused = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, code), _mm_cmpeq_epi8(v, mark))));
        bits.spaces |= uint64_t{spaces} << k;
        bits.refused |= uint64_t{refused} << k;
    }
#else
    for (int k = 0; k < 64; ++k) {
        if (p[k] == ' ') bits.spaces |= uint64_t{1} << k;
        if (p[k] == kSpaceRunCode || p[k] == kRecordEndMark) bits.refused |= uint64_t{1} << k;
    }
#endif
    return bits;
}

// The count (at most 64) plain bytes from from on, copied to the stored
// form at to. Where the text has 64 bytes from there on (left), all 64 go
// over in four vectors and the caller writes on from to + count; the
// stored form is never ahead of the text, so they stay inside it.
void CopyPlain(uint8_t* to, const uint8_t* from, std::size_t count, std::size_t left) {
#if defined(__SSE2__)
    if (left >= 64) {
        for (int k = 0; k < 64; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
        return;
    }
#endif
    (void)left;
    std::memcpy(to, from, count);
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

// The text is looked at in windows of 64 bytes, found once per window:
// the bits of its spaces and its refused bytes. A run of five spaces or
// more starts where five space bits follow on (the byte before a run's
// first space is never a space, or the run would start there), so only
// the window's first 60 places are judged; the next window starts where
// this one's judging ends, or where a run that goes past it ends. Words
// and short runs between the codes are copied a window at a time (the
// stored form is never ahead of the text, so a whole window's copy stays
// inside out); the last bytes, fewer than 64, are looked at through a
// copy padded with a plain byte.
std::size_t EncodeRecordTextInto(const char* text, std::size_t n, uint8_t* out) {
    constexpr std::size_t kJudged = 64 - (kShortestCodedRun - 1);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint8_t* at = out;
    std::size_t base = 0;  // where the window starts
    while (base < n) {
        const std::size_t left = n - base;
        const bool last = left < 64;
        uint8_t padded[64];
        const uint8_t* window = p + base;
        if (last) {  // judged on a padded copy; the bytes still go over from the text
            std::memset(padded, 'x', sizeof padded);
            std::memcpy(padded, window, left);
            window = padded;
        }
        const TextBits bits = TextBitsAt(window);
        const std::size_t judged = last ? left : kJudged;
        const uint64_t inside = judged >= 64 ? ~uint64_t{0} : (uint64_t{1} << judged) - 1;
        const uint64_t s = bits.spaces;
        const uint64_t stops = ((s & s >> 1 & s >> 2 & s >> 3 & s >> 4) | bits.refused) & inside;
        std::size_t from = 0;  // the first place of the window not yet written
        uint64_t ahead = stops;
        std::size_t next = judged;  // where the next window starts
        while (ahead != 0) {
            const auto stop = static_cast<std::size_t>(std::countr_zero(ahead));
            if (bits.refused >> stop & 1) return 0;  // 251 or 252
            CopyPlain(at, p + base + from, stop - from, n - base - from);
            at += stop - from;
            // The run: to the first byte of the window that is not a
            // space, or on past the window.
            const uint64_t others = ~s >> stop;
            std::size_t run;
            if (others != 0) {
                run = static_cast<std::size_t>(std::countr_zero(others));
            } else {
                run = (64 - stop) + SpacesAt(p + base + 64, n - base - 64);
            }
            std::size_t r = run;
            while (r > kLongestCodedRun) {
                at = PutRunCode(at, kLongestCodedRun);
                r -= kLongestCodedRun;
            }
            if (r >= kShortestCodedRun) {
                at = PutRunCode(at, r);
            } else {
                for (std::size_t k = 0; k < r; ++k) *at++ = ' ';
            }
            from = stop + run;
            if (from >= judged) {
                next = from;
                break;
            }
            ahead &= ~uint64_t{0} << from;
        }
        if (from < judged) {
            // Plain to the end of what was judged.
            CopyPlain(at, p + base + from, judged - from, n - base - from);
            at += judged - from;
        }
        base += next;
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

// Kept a call (see Copy).
[[gnu::noinline]] bool RecordTextDecoder::Put(char c, std::size_t count) {
    const std::size_t n = Room(count);
    if (n > 0) std::memset(buffer_ + length_, c, n);
    length_ += n;
    return n == count;
}

// Taken inline into Feed, which copies at every code. Put stays a call:
// taken inline, its fill of spaces became a string instruction, and the
// expanding measured no quicker.
[[gnu::always_inline]] inline bool RecordTextDecoder::Copy(const uint8_t* bytes,
                                                           std::size_t count) {
    const std::size_t n = Room(count);
    if (n > 0) std::memcpy(buffer_ + length_, bytes, n);
    length_ += n;
    return n == count;
}

RecordTextDecoder::Result RecordTextDecoder::Feed(const uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    // The digits of a code begun in the bytes fed before.
    while (digits_ >= 0) {
        if (i == count) return kMore;
        const uint8_t b = bytes[i++];
        if (b < '0' || b > '9') return kBadCode;
        run_ = run_ * 10 + (b - '0');
        if (++digits_ == 3) {
            digits_ = -1;
            if (!Put(' ', static_cast<std::size_t>(run_))) return kDone;
        }
    }
    // Then 64 bytes at a time: the places of the codes, end marks and zero
    // bytes in them found at once, the text between them copied whole.
    while (i < count) {
        const std::size_t base = i;
        const std::size_t width = count - base < 64 ? count - base : 64;
        uint64_t stops = EqualBits(bytes + base, width, kStoredStops);
        std::size_t at = 0;  // the window's first byte not yet taken
        for (;;) {
            const std::size_t stop =
                stops == 0 ? width : static_cast<std::size_t>(std::countr_zero(stops));
            if (stop > at && !Copy(bytes + base + at, stop - at)) return kDone;
            at = stop;
            if (stop == width) break;
            const std::size_t code = base + stop;
            if (bytes[code] != kSpaceRunCode) return kDone;  // the end mark, or a zero byte
            if (code + 4 > count) {
                // The digits go on in the bytes fed next.
                digits_ = 0;
                run_ = 0;
                for (std::size_t d = code + 1; d < count; ++d, ++digits_) {
                    if (bytes[d] < '0' || bytes[d] > '9') return kBadCode;
                    run_ = run_ * 10 + (bytes[d] - '0');
                }
                return kMore;
            }
            // The code's digits are all in these bytes: taken at once.
            const unsigned d0 = bytes[code + 1] - unsigned{'0'},
                           d1 = bytes[code + 2] - unsigned{'0'},
                           d2 = bytes[code + 3] - unsigned{'0'};
            if (d0 > 9 || d1 > 9 || d2 > 9) return kBadCode;
            if (!Put(' ', d0 * 100 + d1 * 10 + d2)) return kDone;
            at = stop + 4;
            if (at >= width) break;
            stops &= ~uint64_t{0} << at;
        }
        i = base + at;
    }
    return kMore;
}

void RecordTextDecoder::Finish() {
    if (buffer_ != nullptr) buffer_[length_] = '\0';
}
