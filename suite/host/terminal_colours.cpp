// The colours a terminal is sent for the sixteen PC display colours.
#include "suite/host/terminal_colours.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cctype>

#include "suite/render/pc_palette.h"

namespace host {
namespace {

// Suffixes by which terminfo names the colour variants of one terminal.
constexpr const char* kColourSuffixes[] = {"-256color", "-88color", "-16color", "-direct",
                                           "-color"};

// The name of the terminal without its colour variant: "xterm" for
// "xterm-256color" and "xterm-direct".
std::string BaseName(const std::string& term) {
    for (const char* suffix : kColourSuffixes) {
        std::size_t at = term.find(suffix);
        if (at != std::string::npos && at > 0) return term.substr(0, at);
    }
    return term;
}

bool ClaimsRgb(const std::string& colorTerm) {
    return colorTerm == "truecolor" || colorTerm == "24bit";
}

ColourDepth OwnColours(const TerminfoColours& entry) {
    if (entry.colours >= 16) return ColourDepth::Sixteen;
    if (entry.colours >= 8) return ColourDepth::Eight;
    return ColourDepth::None;
}

// PC colour numbers (bit 0 blue, bit 1 green, bit 2 red) to the terminal's
// (bit 0 red, bit 1 green, bit 2 blue).
int AnsiColour(int pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

int Distance(const uint8_t a[3], int r, int g, int b) {
    const int dr = a[0] - r, dg = a[1] - g, db = a[2] - b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

ColourChoice ParseColourChoice(const std::string& value) {
    std::string v;
    for (char c : value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "pc") return ColourChoice::Pc;
    if (v == "terminal") return ColourChoice::Terminal;
    return ColourChoice::Auto;
}

ColourPlan PlanColours(const std::string& term, ColourChoice choice, const TerminalClaims& claims,
                       TerminfoLookup lookup) {
    const TerminfoColours own = lookup(term);
    const ColourPlan ownColours{OwnColours(own), term};
    if (!own.found || own.colours < 8) return ownColours;
    const std::string base = BaseName(term);
    if (own.direct) {
        if (choice != ColourChoice::Terminal) return {ColourDepth::Direct, term};
        // A direct-colour entry sends numbers from 8 up as RGB values, so
        // the bright palette colours need the terminal's 256-colour entry.
        const TerminfoColours indexed = lookup(base + "-256color");
        if (indexed.found && indexed.colours >= 16)
            return {ColourDepth::Sixteen, base + "-256color"};
        return {ColourDepth::Eight, term};
    }
    if (choice == ColourChoice::Terminal) return ownColours;
    const bool rgb = own.trueRgb || ClaimsRgb(claims.colorTerm);
    if (rgb) {
        const TerminfoColours direct = lookup(base + "-direct");
        if (direct.found && direct.direct) return {ColourDepth::Direct, base + "-direct"};
    }
    if (own.colours >= 256) return {ColourDepth::Cube, term};
    const bool xterm = !claims.xtermVersion.empty() && term.compare(0, 5, "xterm") == 0;
    if (rgb || xterm || choice == ColourChoice::Pc) {
        const TerminfoColours cube = lookup(base + "-256color");
        if (cube.found && cube.colours >= 256) return {ColourDepth::Cube, base + "-256color"};
    }
    return ownColours;
}

TerminfoColours InstalledTerminfoColours(const std::string& name) {
    TerminfoColours entry;
    TERMINAL* before = cur_term;
    int error = 0;
    if (name.empty() || setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) {
        set_curterm(before);
        return entry;
    }
    entry.found = true;
    entry.colours = tigetnum("colors");
    // RGB is a flag in most entries; some give it as a number of bits.
    const bool rgbFlag = tigetflag("RGB") > 0 || tigetnum("RGB") > 0;
    entry.direct = rgbFlag && entry.colours >= (1 << 24);
    entry.trueRgb = rgbFlag || tigetflag("Tc") > 0;
    TERMINAL* probe = set_curterm(before);
    del_curterm(probe);
    return entry;
}

int NearestXterm256(const uint8_t rgb[3]) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    int best = 16, bestDistance = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        int r, g, b;
        if (i < 232) {
            r = kLevels[(i - 16) / 36];
            g = kLevels[(i - 16) / 6 % 6];
            b = kLevels[(i - 16) % 6];
        } else {
            r = g = b = 8 + 10 * (i - 232);
        }
        const int d = Distance(rgb, r, g, b);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

int TerminalColourNumber(int pc, ColourDepth depth) {
    pc &= 15;
    uint8_t rgb[3];
    PcColour(pc, rgb);
    switch (depth) {
        case ColourDepth::Direct: {
            const int value = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            // Direct-colour entries send numbers below 8 as the palette's
            // own colours: black goes as the nearest value that is RGB.
            return value < 8 ? 0x010101 : value;
        }
        case ColourDepth::Cube:
            return NearestXterm256(rgb);
        case ColourDepth::Sixteen:
            return AnsiColour(pc & 7) + (pc & 8);
        case ColourDepth::Eight:
            return AnsiColour(pc & 7);
        case ColourDepth::None:
            break;
    }
    return 0;
}

}  // namespace host
