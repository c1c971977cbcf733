// Printed pages: what a printer puts on paper for the bytes a print job
// sends it, as text runs and dot images at their places on the sheet.
//
// The stream is read in the language of the printer definition that made
// it: the matrix printer's ESC/P codes, or the laser printer's PCL when the
// job's first escape sequence is the laser reset ESC E. The PC character set
// (code page 437) is the printers' character table. Nothing here touches a
// file or the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace printout {

enum class Paper { kA4, kLetter };

// Size of the sheet in points (1/72 inch).
struct PaperSize {
    double width;
    double height;
};
PaperSize SizeOf(Paper paper);

// Characters printed side by side at one pitch and in one style. Positions
// are points from the top left corner of the sheet.
struct TextRun {
    double x = 0;         // left edge of the first character
    double baseline = 0;  // the characters' base line
    double advance = 0;   // width of one character cell
    double size = 0;      // height of the characters (em size)
    bool bold = false;    // emphasised or double struck
    bool underline = false;
    std::u32string text;  // Unicode of the characters, one per cell
};

// A bit image: dots in a grid, row by row, 1 a dot printed.
struct DotImage {
    double x = 0;
    double top = 0;
    double dotWidth = 0;
    double dotHeight = 0;
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> dots;  // rows * columns
};

struct Page {
    std::vector<TextRun> texts;
    std::vector<DotImage> images;
    bool Empty() const { return texts.empty() && images.empty(); }
};

// The sheets the printer fills with the stream. A sheet that only the last
// form feed or reset started (nothing printed on it) is not part of the
// printout; a stream that prints nothing gives no sheets.
std::vector<Page> LayOutPrintout(const uint8_t* bytes, std::size_t size, Paper paper);

}  // namespace printout
