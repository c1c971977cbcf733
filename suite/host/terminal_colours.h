// Which colours a terminal shows, and the colour numbers it is sent for the
// sixteen colours of the PC display.
//
// Every terminal theme gives its first sixteen colours its own shades (in
// xterm's default palette colour 7 is almost white, so bright white on light
// grey cannot be read). Where the terminal can show more than those sixteen,
// the PC colours are drawn as the PC display shows them: as RGB values on a
// direct-colour terminal, as the nearest entries of the xterm 256-colour
// cube and grey ramp on a 256-colour one. The terminal's palette itself is
// never changed: that would change the colours of everything else in its
// window and could not be put back as the user had it.
//
// Setting console.colours: auto (default), pc, or terminal (the terminal's
// own sixteen colours, as its theme shows them).
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class ColourChoice : uint8_t { Auto, Pc, Terminal };

// "auto", "pc" or "terminal" (any case); Auto for anything else.
ColourChoice ParseColourChoice(const std::string& value);

// How cells are coloured on a terminal.
enum class ColourDepth : uint8_t {
    None,     // no colours: reverse, bold and underline stand for them
    Eight,    // the terminal's colours 0-7, bright foregrounds bold
    Sixteen,  // the terminal's colours 0-15
    Cube,     // the 256-colour palette: the nearest cube or grey entries
    Direct,   // RGB values
};

// What a terminfo entry says of colours.
struct TerminfoColours {
    bool found = false;
    int colours = 0;       // "colors"
    bool direct = false;   // RGB flag with 2^24 colours: colour numbers are RGB values
    bool trueRgb = false;  // RGB or Tc flag: the terminal takes RGB values
};
using TerminfoLookup = TerminfoColours (*)(const std::string& name);

// The terminfo entry that is opened and the colours used with it.
struct ColourPlan {
    ColourDepth depth = ColourDepth::None;
    std::string term;
};

// What the terminal around this run says of itself besides its terminfo.
struct TerminalClaims {
    std::string colorTerm;     // COLORTERM: "truecolor" or "24bit" mean RGB values
    std::string xtermVersion;  // XTERM_VERSION: xterm itself, which shows 256
                               // colours even under its entry "xterm" (8)
};

// The colours for terminal type term. PC colours take the entry's own
// colours where it has 256 or RGB; where only the terminal says it does
// more than its entry (COLORTERM, the RGB or Tc flag, xterm itself), or pc
// is forced, the entry of the same terminal with those colours
// ("xterm-direct", "xterm-256color", found by lookup) is opened instead.
// Otherwise, and always for ColourChoice::Terminal, the entry's own eight
// or sixteen colours.
ColourPlan PlanColours(const std::string& term, ColourChoice choice, const TerminalClaims& claims,
                       TerminfoLookup lookup);

// The terminfo entry's colours as installed (setupterm, no output).
TerminfoColours InstalledTerminfoColours(const std::string& name);

// The index (16-255) of the xterm 256-colour palette nearest an RGB colour.
int NearestXterm256(const uint8_t rgb[3]);

// The colour number a terminal of depth is sent for PC colour pc (0-15).
// Eight: bright colours give their dark number (the caller adds bold).
int TerminalColourNumber(int pc, ColourDepth depth);

}  // namespace host
