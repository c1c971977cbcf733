// PSF console fonts parsed from their bytes (glyph bitmaps and Unicode
// tables) and the PC character set built from them.
#include "suite/render/psf_font.h"

#include <map>

#include "suite/render/cp437.h"

namespace host {
namespace psf {

// A PSF font as read: glyph bitmaps and the code point -> glyph map.
struct PsfFont {
    int width = 0, height = 0, rowBytes = 0, glyphBytes = 0, glyphs = 0;
    std::vector<uint8_t> bitmaps;
    // Filled with emplace, so when several glyphs claim a code point the first one keeps it.
    std::map<char32_t, int> glyphOf;
};

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened first, because shifting it as an int could run into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool ParsePsf1(const std::vector<uint8_t>& d, PsfFont* f) {
    // ParsePsf has made sure of the four header bytes read here.
    int mode = d[2];
    f->width = 8;
    f->height = d[3];
    f->rowBytes = 1;
    f->glyphBytes = f->height;
    f->glyphs = (mode & 1) ? 512 : 256;
    size_t glyphEnd = 4 + static_cast<size_t>(f->glyphs) * f->glyphBytes;
    // The height limit matches the 32 rows that a character has in Cp437Font. The size check must
    // come before the bitmaps are copied.
    if (f->height == 0 || f->height > 32 || d.size() < glyphEnd) return false;
    f->bitmaps.assign(d.begin() + 4, d.begin() + glyphEnd);
    // Without a Unicode table the glyphs are taken to be in PC character order. With 512 glyphs
    // only the first 256 are then reachable.
    if (!(mode & 6)) {
        for (int g = 0; g < 256; ++g)
            f->glyphOf.emplace(Cp437ToUnicode(static_cast<uint8_t>(g)), g);
        return true;
    }
    int glyph = 0;
    bool sequence = false;
    for (size_t p = glyphEnd; p + 1 < d.size() && glyph < f->glyphs; p += 2) {
        unsigned v = d[p] | d[p + 1] << 8;
        // Each glyph's list ends with FFFF. FFFE begins sequences of several code points, which
        // are passed over up to that end, as they stand for no single character.
        if (v == 0xFFFF) {
            ++glyph;
            sequence = false;
        } else if (v == 0xFFFE) {
            sequence = true;
        } else if (!sequence) {
            f->glyphOf.emplace(v, glyph);
        }
    }
    return true;
}

bool ParsePsf2(const std::vector<uint8_t>& d, PsfFont* f) {
    if (d.size() < 32) return false;
    uint32_t header = Le32(&d[8]), flags = Le32(&d[12]), count = Le32(&d[16]), size = Le32(&d[20]);
    f->height = static_cast<int>(Le32(&d[24]));
    f->width = static_cast<int>(Le32(&d[28]));
    // A huge size in the file turns negative in the cast and is caught here too. Rows are kept in
    // 32 bits, hence the width limit.
    if (f->width <= 0 || f->width > 32 || f->height <= 0 || f->height > 32 || count > 65536)
        return false;
    f->rowBytes = (f->width + 7) / 8;
    f->glyphBytes = static_cast<int>(size);
    f->glyphs = static_cast<int>(count);
    // A glyph may take more bytes than its rows need, but not fewer, or CopyGlyph would read into
    // the next one.
    if (size < static_cast<uint32_t>(f->rowBytes * f->height)) return false;
    size_t glyphEnd = header + static_cast<size_t>(count) * size;
    if (header < 32 || d.size() < glyphEnd) return false;
    f->bitmaps.assign(d.begin() + header, d.begin() + glyphEnd);
    if (!(flags & 1)) {
        // This format may hold fewer than 256 glyphs, so the count bounds the loop as well.
        for (int g = 0; g < 256 && g < f->glyphs; ++g)
            f->glyphOf.emplace(Cp437ToUnicode(static_cast<uint8_t>(g)), g);
        return true;
    }
    int glyph = 0;
    bool sequence = false;
    for (size_t p = glyphEnd; p < d.size() && glyph < f->glyphs;) {
        uint8_t b = d[p];
        // FF and FE do not occur in UTF-8, so they can mark the end of a glyph's list and the
        // start of a sequence.
        if (b == 0xFF) {
            ++glyph;
            sequence = false;
            ++p;
            continue;
        }
        if (b == 0xFE) {
            sequence = true;
            ++p;
            continue;
        }
        int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload: E2 has two bytes to follow and leaves 2. With 96
        // and BA this makes 0x25BA.
        char32_t cp = more == 0 ? b : b & (0x3F >> more);
        ++p;
        for (int k = 0; k < more && p < d.size(); ++k, ++p) cp = (cp << 6) | (d[p] & 0x3F);
        if (!sequence) f->glyphOf.emplace(cp, glyph);
    }
    return true;
}

bool ParsePsf(const std::vector<uint8_t>& d, PsfFont* f) {
    if (d.size() < 4) return false;
    if (d[0] == 0x36 && d[1] == 0x04) return ParsePsf1(d, f);
    if (d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) return ParsePsf2(d, f);
    return false;
}

// Close stand-ins for code points that console fonts often lack.
char32_t StandIn(char32_t cp) {
    switch (cp) {
        case 0x25BA:
            return 0x25B6;  // black right-pointing pointer -> triangle
        case 0x25C4:
            return 0x25C0;  // black left-pointing pointer -> triangle
        default:
            return 0;
    }
}

void CopyGlyph(const PsfFont& f, int glyph, uint32_t* rows) {
    const uint8_t* g = &f.bitmaps[static_cast<size_t>(glyph) * f.glyphBytes];
    for (int y = 0; y < f.height; ++y) {
        uint32_t bits = 0;
        for (int b = 0; b < f.rowBytes; ++b) bits = bits << 8 | g[y * f.rowBytes + b];
        // Rows are padded on the right to whole bytes; the shift removes that, so the leftmost
        // pixel is bit width - 1. A width of 9 takes two bytes and is shifted by 7.
        rows[y] = bits >> (f.rowBytes * 8 - f.width);
    }
}

// A hollow box one pixel in from the cell's sides and two from its top and
// bottom, for characters no font could show.
void EmptyBox(int width, int height, uint32_t* rows) {
    // A cell too small for the box stays as the caller left it, which is blank.
    if (width < 4 || height < 6) return;
    uint32_t full = 0;
    for (int x = 1; x < width - 1; ++x) full |= 1u << (width - 1 - x);
    // For a width of 8 the sides are 0x42 and full is 0x7E. The top and bottom rows are written
    // last and replace the sides there.
    for (int y = 2; y < height - 2; ++y) rows[y] = (1u << (width - 2)) | 2u;
    rows[2] = full;
    rows[height - 3] = full;
}

}  // namespace psf

int BuildCp437Font(const std::vector<std::vector<uint8_t>>& files, Cp437Font* font) {
    using psf::PsfFont;
    std::vector<PsfFont> fonts;
    for (size_t i = 0; i < files.size(); ++i) {
        PsfFont f;
        bool ok = psf::ParsePsf(files[i], &f);
        // The first file is required and sets the cell size. Later ones only fill gaps, so one
        // that cannot be read or differs in size is passed over.
        if (i == 0 && !ok) return -1;
        if (!ok) continue;
        if (!fonts.empty() && (f.width != fonts[0].width || f.height != fonts[0].height)) continue;
        fonts.push_back(std::move(f));
    }
    font->width = fonts[0].width;
    font->height = fonts[0].height;
    font->missing.clear();
    for (int ch = 0; ch < 256; ++ch) {
        uint32_t* rows = font->rows[ch];
        // All 32 rows are cleared, so those below the font's height and the blank characters hold
        // no old pixels.
        for (int y = 0; y < 32; ++y) rows[y] = 0;
        char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(ch));
        if (ch == 0 || ch == 32 || ch == 255) continue;  // blanks
        bool found = false;
        for (char32_t want : {cp, psf::StandIn(cp)}) {
            if (want == 0 || found) continue;
            for (const PsfFont& f : fonts) {
                auto it = f.glyphOf.find(want);
                // CopyGlyph does not check the glyph number, so it is checked here.
                if (it != f.glyphOf.end() && it->second < f.glyphs) {
                    psf::CopyGlyph(f, it->second, rows);
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            psf::EmptyBox(font->width, font->height, rows);
            // A missing character is no failure: it is listed, shown as a box, and the result is
            // still 0.
            font->missing.push_back(ch);
        }
    }
    return 0;
}

}  // namespace host
