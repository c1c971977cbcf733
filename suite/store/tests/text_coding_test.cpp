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

// A code, an end mark or a zero byte after 0 to 139 plain bytes, so that
// it falls on every byte of the first three 64-byte stretches the decoder
// scans at once, the short stretch at a text's end included; the text is
// read whole and in pieces of every size from one byte up.
TEST(TextCodingTest, SpecialBytesEndPlainRunsWhereverTheyFall) {
    for (std::size_t before = 0; before < 140; ++before) {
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

namespace {

// The stored form as the format defines it, one byte at a time.
bool ReferenceEncoding(const std::string& text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == kSpaceRunCode || c == kRecordEndMark) return false;
        if (c != ' ') {
            *out += text[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == ' ') ++run;
        i += run;
        for (; run > 999; run -= 999)
            *out +=
                "\xFB"
                "999";
        if (run >= 5) {
            char code[8];
            std::snprintf(code, sizeof code, "\xFB%03zu", run);
            *out += code;
        } else {
            *out += std::string(run, ' ');
        }
    }
    *out += "\xFC";
    return true;
}

}  // namespace

// Words and runs of spaces in every mix, at every place of the encoder's
// 64-byte windows and of the short window at a text's end: the same stored
// form as the format's byte-at-a-time definition (a run split in two would
// show as two codes). Short texts with runs up to nine, and long ones whose
// runs cross windows, fill whole windows and pass 999.
TEST(TextCodingTest, EncodingMatchesTheByteAtATimeFormOnMixedTexts) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    struct Mix {
        std::size_t longest;  // text length below this
        unsigned longestRun;
        int rounds;
    } mixes[] = {{140, 9, 20000}, {3000, 1200, 3000}};
    for (const Mix& mix : mixes)
        for (int round = 0; round < mix.rounds; ++round) {
            std::string text;
            const std::size_t length = next() % mix.longest;
            while (text.size() < length) {
                const unsigned pick = next() % 16;
                if (pick < 8)
                    text += std::string(1 + next() % (pick == 0 ? mix.longestRun : 9), ' ');
                else if (pick < 15)
                    text += std::string(1 + next() % 12, static_cast<char>(pick % 2 ? 'q' : 0xFD));
                else
                    text += static_cast<char>(next() % 64 == 0 ? (next() % 2 ? 0xFB : 0xFC) : 'x');
            }
            std::string expected;
            const bool ok = ReferenceEncoding(text, &expected);
            std::vector<uint8_t> out;
            ASSERT_EQ(EncodeRecordText(text.c_str(), &out), ok) << round;
            if (ok) {
                ASSERT_EQ(std::string(out.begin(), out.end()), expected) << round;
                if (mix.longest <= 140) continue;
                // Read back as the store reads it, a data block's payload
                // at a time, and in pieces of another size into a buffer
                // that ends somewhere inside the text.
                const std::string stored(out.begin(), out.end());
                Decoded whole = Decode(stored, 126, kRecordBufferSize);
                ASSERT_EQ(whole.text, text) << round;
                ASSERT_EQ(whole.result, RecordTextDecoder::kDone) << round;
                if (text.empty()) continue;
                const std::size_t size = 1 + next() % text.size();
                Decoded cut = Decode(stored, 1 + next() % 200, size);
                ASSERT_EQ(cut.text, text.substr(0, size - 1)) << round;
                ASSERT_TRUE(cut.truncated) << round;
            }
        }
}

// The scan finds each code, end mark or zero byte wherever it falls in the
// 64-byte stretches it looks at, from any starting place, and the end when
// there is none.
TEST(TextCodingTest, StoredTextScanFindsEachSpecialByte) {
    for (std::size_t n = 0; n < 140; ++n) {
        std::string bytes = Plain(n);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(StoredTextScan(p, n).Next(0), n);
        for (std::size_t at = 0; at < n; ++at) {
            for (char special : {'\0', '\xFB', '\xFC'}) {
                std::string with = bytes;
                with[at] = special;
                const std::size_t later = at + 70 < n ? at + 70 : n;
                if (later < n) with[later] = '\xFC';
                const auto* q = reinterpret_cast<const uint8_t*>(with.data());
                StoredTextScan scan(q, n);
                EXPECT_EQ(scan.Next(at / 2), at) << n << " at " << at;
                EXPECT_EQ(scan.Next(at), at) << n << " at " << at;
                EXPECT_EQ(scan.Next(at + 1), later) << n << " at " << at;
            }
        }
    }
}
