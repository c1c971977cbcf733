// The stored form of record texts, encoded and decoded away from any file:
// every special byte at every place in a word of the decoder's scan, and
// stored texts fed in pieces cut anywhere, codes included.
#include "suite/store/text_coding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "suite/store/store.h"

namespace {

struct Decoded {
    std::string text;
    RecordTextDecoder::Result result;
    bool truncated;
};

// Decodes stored fed in pieces of at most piece bytes into a buffer of size.
Decoded Decode(const std::string& stored, std::size_t piece, std::size_t size) {
    std::string buffer(size + 8, '#');
    RecordTextDecoder decoder(buffer.data(), size);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    RecordTextDecoder::Result r = RecordTextDecoder::kMore;
    for (std::size_t at = 0; at < stored.size() && r == RecordTextDecoder::kMore; at += piece)
        r = decoder.Feed(bytes + at, std::min(piece, stored.size() - at));
    decoder.Finish();
    EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << "wrote past the buffer";
    return {buffer.c_str(), r, decoder.Truncated()};
}

std::string Plain(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i % 2 ? 0xFD : 'a' + i % 26);
    return s;
}

// A code, an end mark or a zero byte after 0 to 39 plain bytes, so that it
// falls on every byte of the first and second scanned 16-byte vector and of
// the words after them; the text is read whole and in pieces of every size
// from one byte up.
TEST(TextCodingTest, SpecialBytesEndPlainRunsWhereverTheyFall) {
    for (std::size_t before = 0; before < 40; ++before) {
        struct Case {
            std::string stored;
            std::string text;
            RecordTextDecoder::Result result;
        } cases[] = {
            {Plain(before) +
                 "\xFB"
                 "006" +
                 Plain(9) + "\xFC" + std::string(20, '\0'),
             Plain(before) + std::string(6, ' ') + Plain(9), RecordTextDecoder::kDone},
            {Plain(before) + "\xFC" + Plain(12), Plain(before), RecordTextDecoder::kDone},
            {Plain(before) + std::string(1, '\0') + Plain(12), Plain(before),
             RecordTextDecoder::kDone},
            {Plain(before) +
                 "\xFB"
                 "0x5" +
                 Plain(12),
             Plain(before), RecordTextDecoder::kBadCode},
            {Plain(before), Plain(before), RecordTextDecoder::kMore},  // no end yet
        };
        for (const Case& c : cases) {
            for (std::size_t piece = 1; piece <= c.stored.size() + 1; ++piece) {
                Decoded d = Decode(c.stored, piece, kRecordBufferSize);
                ASSERT_EQ(d.text, c.text) << before << " piece " << piece;
                ASSERT_EQ(d.result, c.result) << before << " piece " << piece;
                EXPECT_FALSE(d.truncated);
            }
        }
    }
}

// A buffer that ends inside a run of plain bytes or of spaces keeps what
// fits and says it was cut; one that ends right before the end mark holds
// the whole text.
TEST(TextCodingTest, ShortBuffersKeepWhatFits) {
    const std::string text = Plain(20) + std::string(10, ' ') + Plain(20);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(EncodeRecordText(text.c_str(), &stored));
    const std::string bytes(stored.begin(), stored.end());
    for (std::size_t size = 1; size <= text.size() + 2; ++size) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
            Decoded d = Decode(bytes, piece, size);
            bool fits = size > text.size();
            EXPECT_EQ(d.text, text.substr(0, fits ? text.size() : size - 1)) << size;
            EXPECT_EQ(d.truncated, !fits) << size << " piece " << piece;
            EXPECT_EQ(d.result, RecordTextDecoder::kDone) << size;
        }
    }
}

TEST(TextCodingTest, EncodingCodesRunsAndRefusesItsOwnMarks) {
    struct Case {
        std::string text;
        std::string stored;  // without the end mark; "" with ok false: refused
        bool ok;
    } cases[] = {
        {"", "", true},
        {"    ", "    ", true},
        {"a     b",
         "a\xFB"
         "005b",
         true},
        {std::string(1003, ' ') + "\xFD",
         "\xFB"
         "999    \xFD",
         true},
        {"a\xFB"
         "b",
         "", false},
        {"a\xFC", "", false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_EQ(EncodeRecordText(c.text.c_str(), &out), c.ok) << c.text.size();
        if (!c.ok) continue;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.stored + "\xFC") << c.text.size();
        EXPECT_EQ(Decode(std::string(out.begin(), out.end()), 5, kRecordBufferSize).text, c.text);
    }
    // Runs and refused bytes wherever they fall in the words of the scan.
    for (std::size_t before = 0; before < 18; ++before) {
        for (int run : {1, 4, 5, 8, 9, 16, 17}) {
            std::string text = Plain(before) + std::string(run, ' ') + "z" + Plain(before);
            char code[8];
            std::snprintf(code, sizeof code, "\xFB%03d", run);
            std::string coded = run < 5 ? std::string(run, ' ') : code;
            std::vector<uint8_t> out;
            ASSERT_TRUE(EncodeRecordText(text.c_str(), &out));
            EXPECT_EQ(std::string(out.begin(), out.end()),
                      Plain(before) + coded + "z" + Plain(before) + "\xFC")
                << before << " " << run;
        }
        for (const char* mark : {"\xFB", "\xFC"}) {
            std::vector<uint8_t> out;
            EXPECT_FALSE(EncodeRecordText((Plain(before) + mark + Plain(9)).c_str(), &out))
                << before;
        }
    }
}

}  // namespace
