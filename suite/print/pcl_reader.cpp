// The laser printer's language (PCL): reset, pitch, stroke weight,
// underline, line spacing, cursor moves and page eject; raster data and
// other commands are passed over.
#include <cstddef>
#include <cstdlib>
#include <string>

#include "suite/print/page_writer.h"

namespace printout {
namespace {

constexpr double kInch = 72;
constexpr uint8_t kRoman8Pound = 187;  // the laser definition's pound sign

struct PclState {
    double cpi = 10;
    bool bold = false;
    bool underline = false;
    double lineSpacing = kInch / 6;  // the vertical motion index
};

CharStyle StyleOf(const PclState& s) {
    CharStyle style;
    style.advance = kInch / s.cpi;
    style.size = 120 / s.cpi;  // Courier: 12 points at 10 characters per inch
    style.ascent = 0.75 * s.lineSpacing;
    style.bold = s.bold;
    style.underline = s.underline;
    return style;
}

// One parameter of a parameterised sequence: the value as written and the
// letter after it (lower case: more follow; upper case ends the sequence).
struct Parameter {
    double value = 0;
    bool hasValue = false;
    bool relative = false;  // written with a sign
    char letter = 0;
};

class PclReader {
  public:
    PclReader(const uint8_t* bytes, std::size_t size, PageWriter& sheet)
        : bytes_(bytes), size_(size), sheet_(sheet) {}

    void Run() {
        while (at_ < size_) {
            uint8_t b = bytes_[at_++];
            if (b == 27) {
                Escape();
            } else if (b < 32 || b == 127) {
                Control(b);
            } else {
                Print(b == kRoman8Pound ? U'£' : PrintedCharacter(b));
            }
        }
    }

  private:
    uint8_t Next() { return at_ < size_ ? bytes_[at_++] : 0; }

    void Print(char32_t c) {
        CharStyle style = StyleOf(state_);
        // Past the right edge the characters are lost (no line wrap).
        if (sheet_.x + style.advance > sheet_.Right() + 0.01) {
            sheet_.x += style.advance;
            return;
        }
        sheet_.Put(c, style);
    }

    void Control(uint8_t b) {
        switch (b) {
            case 8: {
                double back = sheet_.x - kInch / state_.cpi;
                sheet_.x = back < sheet_.Left() ? sheet_.Left() : back;
                break;
            }
            case 9: {
                double cell = kInch / state_.cpi;
                int column = static_cast<int>((sheet_.x - sheet_.Left()) / cell + 0.001);
                sheet_.x = sheet_.Left() + (column / 8 + 1) * 8 * cell;
                break;
            }
            case 10:
                sheet_.Feed(state_.lineSpacing);
                break;
            case 12:
                sheet_.EjectPage();
                break;
            case 13:
                sheet_.x = sheet_.Left();
                break;
            default:
                break;
        }
    }

    // Reads value-letter pairs after ESC, the parameterised character and
    // the group character, and applies each.
    void Parameterised(char kind, char group) {
        for (;;) {
            Parameter p;
            std::string number;
            while (at_ < size_) {
                char c = static_cast<char>(bytes_[at_]);
                if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') {
                    number += c;
                    ++at_;
                } else {
                    break;
                }
            }
            if (at_ >= size_) return;
            p.hasValue = !number.empty();
            p.relative = p.hasValue && (number[0] == '+' || number[0] == '-');
            p.value = p.hasValue ? std::strtod(number.c_str(), nullptr) : 0;
            char letter = static_cast<char>(bytes_[at_++]);
            bool last = letter >= '@' && letter <= '^';
            p.letter = static_cast<char>(last ? letter : letter - 32);
            Apply(kind, group, p);
            if (last || letter < '`' || letter > '~') return;
        }
    }

    void Apply(char kind, char group, const Parameter& p) {
        if (p.letter == 'W') {  // binary data follows: passed over
            std::size_t n = p.value > 0 ? static_cast<std::size_t>(p.value) : 0;
            at_ = n > size_ - at_ ? size_ : at_ + n;
            return;
        }
        if (kind == '(' && group == 's') {
            if (p.letter == 'H' && p.value > 0) state_.cpi = p.value;
            if (p.letter == 'B') state_.bold = p.value > 0;
        } else if (kind == '&' && group == 'd') {
            if (p.letter == 'D') state_.underline = true;
            if (p.letter == '@') state_.underline = false;
        } else if (kind == '&' && group == 'l') {
            if (p.letter == 'D' && p.value > 0) state_.lineSpacing = kInch / p.value;
            if (p.letter == 'C' && p.value > 0) state_.lineSpacing = p.value * kInch / 48;
            if (p.letter == 'H' && p.value == 0 && sheet_.PageMarked()) sheet_.EjectPage();
        } else if (kind == '&' && group == 'a') {
            double column = kInch / state_.cpi;
            double decipoint = kInch / 720;
            if (p.letter == 'C') sheet_.x = Position(sheet_.x, sheet_.Left(), p, column);
            if (p.letter == 'H') sheet_.x = Position(sheet_.x, sheet_.Left(), p, decipoint);
            if (p.letter == 'R') sheet_.y = Position(sheet_.y, sheet_.Top(), p, state_.lineSpacing);
            if (p.letter == 'V') sheet_.y = Position(sheet_.y, sheet_.Top(), p, decipoint);
        }
    }

    // A cursor move: "+n" and "-n" from where it stands, "n" from the edge
    // of the printable area.
    static double Position(double now, double edge, const Parameter& p, double unit) {
        double to = (p.relative ? now : edge) + p.value * unit;
        return to < edge ? edge : to;
    }

    void Escape() {
        if (at_ >= size_) return;
        char c = static_cast<char>(Next());
        if (c == 'E') {  // reset: a sheet printed on is ejected
            if (sheet_.PageMarked()) sheet_.EjectPage();
            state_ = PclState{};
            sheet_.x = sheet_.Left();
            return;
        }
        if (c >= '!' && c <= '/') {
            char group = 0;
            if (at_ < size_ && bytes_[at_] >= '`' && bytes_[at_] <= '~')
                group = static_cast<char>(bytes_[at_++]);
            Parameterised(c, group);
        }
        // Other two-character sequences change nothing on the sheet.
    }

    const uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
    PageWriter& sheet_;
    PclState state_;
};

}  // namespace

void ReadPcl(const uint8_t* bytes, std::size_t size, PageWriter& sheet) {
    PclReader(bytes, size, sheet).Run();
}

}  // namespace printout
