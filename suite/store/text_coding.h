// The stored form of a record text: runs of five or more spaces as byte 251
// and three decimal digits, then the end mark 252.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes text (zero-terminated) into out, end mark included. A run longer
// than 999 spaces becomes several codes in a row, each expanded on its own
// by a reader. False (out unspecified) when text holds byte 251 or 252,
// which the stored form cannot carry.
bool EncodeRecordText(const char* text, std::vector<uint8_t>* out);

// The room the stored form of a text of n characters may take: never more
// than the text and its end mark (a code of four bytes stands for five
// spaces or more).
constexpr std::size_t EncodedRoom(std::size_t n) {
    return n + 1;
}
// The same coding of the n characters of text into out, which has
// EncodedRoom(n) bytes; the stored form's length (end mark included), or 0
// when text holds byte 251 or 252. For a caller that keeps its own buffer,
// so that nothing is cleared before it is written.
std::size_t EncodeRecordTextInto(const char* text, std::size_t n, uint8_t* out);

// The places of the bytes a reader stops at (0, the space-run code, the
// end mark) in n stored bytes, found 64 bytes at a time: one look at each
// byte however many plain stretches lie between them.
class StoredTextScan {
  public:
    StoredTextScan(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    // The first such place at or after from; n when there is none.
    std::size_t Next(std::size_t from) {
        if (from - base_ < 64) {
            const uint64_t ahead = bits_ >> (from - base_);
            if (ahead != 0) return from + static_cast<std::size_t>(std::countr_zero(ahead));
        }
        return NextFrom(from);
    }

  private:
    static uint64_t Bits(const uint8_t* p, std::size_t count);
    std::size_t NextFrom(std::size_t from);

    const uint8_t* p_;
    std::size_t n_;
    std::size_t base_ = ~std::size_t{0} - 64;  // where the 64 bytes of bits_ start
    uint64_t bits_ = 0;
};

// Expands a stored text fed in pieces into a caller's buffer, never
// writing past it.
class RecordTextDecoder {
  public:
    enum Result { kMore, kDone, kBadCode };

    RecordTextDecoder(char* buffer, std::size_t size);
    // Takes the next stored bytes; kDone once the end mark (or a zero byte)
    // is reached or the buffer is full, kBadCode at a space-run code whose
    // three characters are not digits.
    Result Feed(const uint8_t* bytes, std::size_t count);
    // Zero-terminates the text decoded so far.
    void Finish();
    // True when the text did not fit the buffer.
    bool Truncated() const { return truncated_; }
    // True while a space-run code is half read.
    bool InCode() const { return digits_ >= 0; }

  private:
    // How many of count more characters the buffer has room for; when not
    // all, the text is cut there.
    std::size_t Room(std::size_t count) {
        const std::size_t room = limit_ - length_;
        if (count <= room) return count;
        truncated_ = true;
        return room;
    }
    // count times c, or count bytes, as far as the buffer has room; false
    // (and the text cut) when it has not.
    bool Put(char c, std::size_t count);
    bool Copy(const uint8_t* bytes, std::size_t count);

    char* buffer_;
    std::size_t limit_;  // characters that fit before the terminator
    std::size_t length_ = 0;
    int digits_ = -1;  // digits of a code read so far; -1 outside a code
    int run_ = 0;
    bool truncated_ = false;
};
