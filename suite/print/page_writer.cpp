// The sheet under the print head and the layout of a printout's pages.
#include "suite/print/page_writer.h"

#include <cmath>

#include "suite/render/cp437.h"

namespace printout {
namespace {

constexpr double kInch = 72;
constexpr double kEdge = kInch / 4;  // left edge of the printable area
// Continuous paper is printed from just below the top of the form to its
// end (the next form starts at the perforation): an 11-inch form takes the
// 65 lines of a report. The laser keeps half an inch top and bottom.
constexpr double kFormTop = kInch / 12;
constexpr double kLineWidth = 8 * kInch;

// Same place, same look: the character continues the run.
bool Continues(const TextRun& run, double x, double baseline, const CharStyle& style) {
    double end = run.x + run.advance * static_cast<double>(run.text.size());
    return run.baseline == baseline && run.advance == style.advance && run.size == style.size &&
           run.bold == style.bold && run.underline == style.underline && std::fabs(end - x) < 0.01;
}

}  // namespace

PaperSize SizeOf(Paper paper) {
    if (paper == Paper::kLetter) return {8.5 * kInch, 11 * kInch};
    return {595.276, 841.89};  // 210 x 297 mm
}

PageWriter::PageWriter(double left, double top, double right, double bottom)
    : x(left), y(top), left_(left), top_(top), right_(right), bottom_(bottom) {}

void PageWriter::Put(char32_t character, const CharStyle& style) {
    // A line below the end of the sheet is printed on the next one.
    if (y + style.ascent + style.size / 4 > bottom_ + 0.01) EjectPage();
    double baseline = y + style.ascent;
    bool blank = character == U' ' || character == 0xA0;
    std::vector<TextRun>& runs = current_.texts;
    if (!runs.empty() && Continues(runs.back(), x, baseline, style)) {
        runs.back().text += character;
    } else if (!blank || style.underline) {
        TextRun run;
        run.x = x;
        run.baseline = baseline;
        run.advance = style.advance;
        run.size = style.size;
        run.bold = style.bold;
        run.underline = style.underline;
        run.text = character;
        runs.push_back(run);
    }
    x += style.advance;
}

void PageWriter::PutDots(const std::vector<uint8_t>& columnBytes, int bytesPerColumn,
                         double dotWidth, double dotHeight) {
    int columns = static_cast<int>(columnBytes.size()) / bytesPerColumn;
    if (columns == 0) return;
    if (y + 8 * bytesPerColumn * dotHeight > bottom_ + 0.01) EjectPage();
    DotImage image;
    image.x = x;
    image.top = y;
    image.dotWidth = dotWidth;
    image.dotHeight = dotHeight;
    image.columns = columns;
    image.rows = 8 * bytesPerColumn;
    image.dots.assign(static_cast<std::size_t>(image.rows * columns), 0);
    bool any = false;
    for (int c = 0; c < columns; ++c) {
        for (int b = 0; b < bytesPerColumn; ++b) {
            uint8_t bits = columnBytes[static_cast<std::size_t>(c * bytesPerColumn + b)];
            for (int bit = 0; bit < 8; ++bit) {
                if ((bits & (0x80 >> bit)) == 0) continue;
                image.dots[static_cast<std::size_t>((b * 8 + bit) * columns + c)] = 1;
                any = true;
            }
        }
    }
    if (any) current_.images.push_back(std::move(image));
    x += dotWidth * columns;
}

void PageWriter::Feed(double distance) {
    y += distance;
}

void PageWriter::EjectPage() {
    pages_.push_back(std::move(current_));
    current_ = Page{};
    y = top_;
}

std::vector<Page> PageWriter::Finish() {
    if (PageMarked()) pages_.push_back(std::move(current_));
    current_ = Page{};
    return std::move(pages_);
}

char32_t PrintedCharacter(uint8_t byte) {
    return host::Cp437ToUnicode(byte);
}

std::vector<Page> LayOutPrintout(const uint8_t* bytes, std::size_t size, Paper paper) {
    PaperSize sheet = SizeOf(paper);
    // The job's first escape sequence tells the language: the laser
    // printer's reset (ESC E) starts a PCL job, anything else is ESC/P.
    bool pcl = false;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (bytes[i] != 27) continue;
        pcl = bytes[i + 1] == 'E';
        break;
    }
    double top = pcl ? kInch / 2 : kFormTop;
    double bottom = pcl ? sheet.height - kInch / 2 : sheet.height;
    PageWriter writer(kEdge, top, kEdge + kLineWidth, bottom);
    if (pcl)
        ReadPcl(bytes, size, writer);
    else
        ReadEscp(bytes, size, writer);
    return writer.Finish();
}

}  // namespace printout
