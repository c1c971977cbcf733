// The matrix printer's language (ESC/P, 9-pin): pitches, condensed and
// double width, emphasis, underline, line spacing, form feed and bit images.
#include <cstddef>
#include <vector>

#include "suite/print/page_writer.h"

namespace printout {
namespace {

// Turns an ESC/P byte stream into characters and dot images on a PageWriter, measuring in points.
// One forward pass sends each byte to one of three places: escape sequences, control codes or
// printed text. The first two mostly change a shared state, from which the style and advance of
// each later character are worked out afresh. The print position belongs to the sheet, not the
// reader. Parameters without effect must still be consumed, or they would come out as text.
constexpr double kInch = 72;
constexpr double kAscent = 7;  // seven of the nine pins lie above the base line
constexpr double kSize = 10;

// The modes in force between bytes. The initial values are also what ESC @ restores, so a new
// field needs a default that suits a reset printer.
struct EscpState {
    double cpi = 10;
    bool condensed = false;
    bool wideLine = false;  // SO: double width until the line ends
    bool wide = false;      // ESC W 1
    bool emphasised = false;
    bool doubleStrike = false;
    bool underline = false;
    double lineSpacing = kInch / 6;
    double leftColumn = 0;  // ESC l
};

// Condensed replaces the pitch instead of scaling it: 10 cpi becomes 17.14 (4.2 points), 12 and 15
// cpi become 20 (3.6 points). The two double-width flags together still double only once.
double Advance(const EscpState& s) {
    double cpi = s.cpi;
    if (s.condensed) cpi = s.cpi >= 12 ? 20 : 17.14;
    double advance = kInch / cpi;
    return s.wideLine || s.wide ? 2 * advance : advance;
}

CharStyle StyleOf(const EscpState& s) {
    CharStyle style;
    style.advance = Advance(s);
    style.size = kSize;
    style.ascent = kAscent;
    // Both flags give the same bold, so ESC F leaves text bold while double strike is on.
    style.bold = s.emphasised || s.doubleStrike;
    style.underline = s.underline;
    return style;
}

// Switch parameters arrive either as the number 1 or as the digit; every other value means off.
bool On(uint8_t n) {
    return n == 1 || n == '1';
}

// Horizontal dot spacing of a bit image mode (ESC * m); 0 for an unknown
// mode. bytesPerColumn 1 for the 8-dot modes, 3 for the 24-dot ones.
double ModeDotsPerInch(int mode, int* bytesPerColumn) {
    *bytesPerColumn = mode >= 32 ? 3 : 1;
    switch (mode) {
        case 0:
            return 60;
        case 1:
        case 2:
            return 120;
        case 3:
            return 240;
        case 4:
            return 80;
        case 5:
            return 72;
        case 6:
            return 90;
        case 7:
            return 144;
        case 32:
            return 60;
        case 33:
            return 120;
        case 38:
            return 90;
        case 39:
            return 180;
        case 40:
            return 360;
        default:
            return 0;
    }
}

class EscpReader {
  public:
    // Keeps the pointer and the reference without copying, so the bytes and the sheet must outlive
    // the reader.
    EscpReader(const uint8_t* bytes, std::size_t size, PageWriter& sheet)
        : bytes_(bytes), size_(size), sheet_(sheet) {}

    void Run() {
        while (at_ < size_) {
            uint8_t b = bytes_[at_++];
            if (b == 27) {
                Escape();
            } else if (b < 32 || b == 127) {
                Control(b);
            } else {
                Print(PrintedCharacter(b));
            }
        }
    }

  private:
    // The subtraction cannot wrap because at_ never passes size_.
    bool Has(std::size_t n) const { return size_ - at_ >= n; }
    // Past the end this yields 0, so a sequence cut short still finishes and Run then stops.
    uint8_t Next() { return at_ < size_ ? bytes_[at_++] : 0; }

    // The left margin counts characters of the plain pitch, whether or not condensed is on: column
    // 10 at 12 cpi lies 60 points from the left edge.
    void CarriageReturn() { sheet_.x = sheet_.Left() + state_.leftColumn * kInch / state_.cpi; }
    // Moves down only; x stays where it was until a carriage return.
    void LineFeed(double distance) {
        state_.wideLine = false;
        sheet_.Feed(distance);
    }

    void Print(char32_t c) {
        CharStyle style = StyleOf(state_);
        // A full line is printed and the carriage returns (the printer's
        // line buffer is as wide as its carriage).
        if (sheet_.x + style.advance > sheet_.Right() + 0.01) {
            CarriageReturn();
            LineFeed(state_.lineSpacing);
            // The line feed has ended SO double width, so the style is measured again for the
            // character that moves to the new line.
            style = StyleOf(state_);
        }
        sheet_.Put(c, style);
    }

    void Control(uint8_t b) {
        switch (b) {
            case 8: {  // BS
                // Steps back by the width a character would have now, not by that of the one last
                // printed.
                double back = sheet_.x - Advance(state_);
                sheet_.x = back < sheet_.Left() ? sheet_.Left() : back;
                break;
            }
            case 9: {  // HT: a stop every eight characters
                double cell = kInch / state_.cpi;
                double column = (sheet_.x - sheet_.Left()) / cell;
                // The small addition keeps a rounding error from falling one column short. At 10
                // cpi, column 3 goes to 8 (57.6 points), and a head already on column 8 goes on to
                // 16.
                int next = (static_cast<int>(column + 0.001) / 8 + 1) * 8;
                sheet_.x = sheet_.Left() + next * cell;
                break;
            }
            case 10:
            case 11:
                LineFeed(state_.lineSpacing);
                break;
            case 12:
                state_.wideLine = false;
                sheet_.EjectPage();
                // EjectPage resets y but not x.
                CarriageReturn();
                break;
            case 13:
                CarriageReturn();
                break;
            case 14:
                state_.wideLine = true;
                break;
            case 15:
                state_.condensed = true;
                break;
            case 18:
                state_.condensed = false;
                break;
            case 20:
                state_.wideLine = false;
                break;
            default:  // NUL, BEL, DC1, DC3, CAN and the others print nothing
                break;
        }
    }

    void BitImage(double dotsPerInch, int bytesPerColumn) {
        if (!Has(2)) {
            at_ = size_;
            return;
        }
        // The column count comes low byte first: 0x20, 0x03 is 800 columns.
        int count = bytes_[at_] | (bytes_[at_ + 1] << 8);
        at_ += 2;
        std::size_t length = static_cast<std::size_t>(count) * bytesPerColumn;
        // A truncated image keeps the bytes that are there.
        if (length > size_ - at_) length = size_ - at_;
        std::vector<uint8_t> columns(bytes_ + at_, bytes_ + at_ + length);
        at_ += length;
        // The data of an unknown mode is already skipped here, so its bytes are not read as text
        // or commands.
        if (dotsPerInch <= 0) return;
        // Eight dots of 1/72 inch make a strip 8 points high, 24 dots of 1/180 inch one of 9.6
        // points.
        double dotHeight = bytesPerColumn == 3 ? kInch / 180 : kInch / 72;
        sheet_.PutDots(columns, bytesPerColumn, kInch / dotsPerInch, dotHeight);
    }

    // Sets all these modes at once, clearing those whose bit is 0. For example 57 (32 + 16 + 8 +
    // 1) gives 12 cpi, bold and double width, without condensed or underline.
    void MasterSelect(uint8_t n) {
        state_.cpi = (n & 1) != 0 ? 12 : 10;
        state_.condensed = (n & 4) != 0;
        state_.emphasised = (n & 8) != 0;
        state_.doubleStrike = (n & 16) != 0;
        state_.wide = (n & 32) != 0;
        state_.underline = (n & 128) != 0;
    }

    void Escape() {
        uint8_t c = Next();
        switch (c) {
            case '@':
                // Only the modes are reset; the position on the sheet stays.
                state_ = EscpState{};
                break;
            case 'E':
                state_.emphasised = true;
                break;
            case 'F':
                state_.emphasised = false;
                break;
            case 'G':
                state_.doubleStrike = true;
                break;
            case 'H':
                state_.doubleStrike = false;
                break;
            case 'P':
                state_.cpi = 10;
                break;
            case 'M':
                state_.cpi = 12;
                break;
            case 'g':
                state_.cpi = 15;
                break;
            case 15:
                state_.condensed = true;
                break;
            case 14:
                state_.wideLine = true;
                break;
            case '-':
                state_.underline = On(Next());
                break;
            case 'W':
                state_.wide = On(Next());
                break;
            case '!':
                MasterSelect(Next());
                break;
            case '0':
                state_.lineSpacing = kInch / 8;
                break;
            case '1':
                // Already in points, that is 7/72 inch.
                state_.lineSpacing = 7;
                break;
            case '2':
                state_.lineSpacing = kInch / 6;
                break;
            case '3':
                state_.lineSpacing = Next() * kInch / 216;
                break;
            case 'A':
                state_.lineSpacing = Next() * kInch / 72;
                break;
            case 'J':
                // Feeds once without touching the line spacing or SO double width: 24 gives 8
                // points.
                sheet_.Feed(Next() * kInch / 216);
                break;
            case 'j': {
                double up = sheet_.y - Next() * kInch / 216;
                // Reverse feed stops at the upper edge of the sheet.
                sheet_.y = up < 0 ? 0 : up;
                break;
            }
            case 'l':
                state_.leftColumn = Next();
                break;
            case '$': {
                int n = Next();
                n |= Next() << 8;
                // Absolute from the sheet's left edge; the ESC l margin is not added.
                sheet_.x = sheet_.Left() + n * kInch / 60;
                break;
            }
            case 'K':
                BitImage(60, 1);
                break;
            case 'L':
                BitImage(120, 1);
                break;
            case 'Y':
                BitImage(120, 1);
                break;
            case 'Z':
                BitImage(240, 1);
                break;
            case '*': {
                int perColumn = 1;
                double dpi = ModeDotsPerInch(Next(), &perColumn);
                BitImage(dpi, perColumn);
                break;
            }
            case 'C':  // page length: in lines, or ESC C 0 n in inches
                // The length is read and dropped; the sheet keeps its own.
                if (Next() == 0) Next();
                break;
            case 'D':  // tab stops up to a 0
            case 'B':
                // The terminating 0 is consumed too, and a list without one ends with the data.
                while (at_ < size_ && bytes_[at_++] != 0) {
                }
                break;
            // One parameter byte, no effect on the sheet here.
            case 'x':
            case 'N':
            case 'Q':
            case 'R':
            case 't':
            case 'k':
            case 'S':
            case 'U':
            case 'p':
            case 'q':
            case 'r':
            case 'a':
            case 'w':
            case 'I':
            case 'i':
            case 's':
            case 'm':
            case '+':
            case 'h':
            case '/':
            case '%':
            case 'c':
            case 'e':
            case 'f':
                Next();
                // These three carry a second parameter byte.
                if (c == 'c' || c == 'e' || c == 'f') Next();
                break;
            case '\\': {  // relative position in 1/120 inch, signed
                int n = Next();
                n |= Next() << 8;
                // Two's complement by hand: 0xFFC4 becomes -60, which moves the head 36 points to
                // the left.
                if (n >= 0x8000) n -= 0x10000;
                sheet_.x += n * kInch / 120;
                break;
            }
            default:  // two-byte sequences without parameters
                break;
        }
    }

    const uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
    PageWriter& sheet_;
    EscpState state_;
};

}  // namespace

void ReadEscp(const uint8_t* bytes, std::size_t size, PageWriter& sheet) {
    EscpReader(bytes, size, sheet).Run();
}

}  // namespace printout
