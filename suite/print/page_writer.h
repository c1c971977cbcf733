// The sheet under the print head: the position on it, the sheets filled so
// far, and the text and dots put at the position. Shared by the readers of
// the printer languages (escp_reader.cpp, pcl_reader.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "suite/print/printed_pages.h"

namespace printout {

// How the next character is printed.
struct CharStyle {
    double advance = 7.2;  // points per character cell
    double size = 10;      // em size of the characters
    double ascent = 7;     // base line below the top of the line
    bool bold = false;
    bool underline = false;
};

class PageWriter {
  public:
    // The printable area: left, top and right edges and the lowest line
    // bottom, in points.
    PageWriter(double left, double top, double right, double bottom);

    double x = 0;  // left edge of the next character cell
    double y = 0;  // top of the current line

    double Left() const { return left_; }
    double Top() const { return top_; }
    double Right() const { return right_; }
    double Bottom() const { return bottom_; }

    // Prints one character at the position and moves past it. Blanks are
    // kept in a run only where they continue one (or are underlined), so
    // that runs start at their first mark.
    void Put(char32_t character, const CharStyle& style);
    // A bit image of columns, each `rows` dots from the top down (bit 7 of
    // each byte first); moves past it.
    void PutDots(const std::vector<uint8_t>& columnBytes, int bytesPerColumn, double dotWidth,
                 double dotHeight);
    // Goes down by `distance`. What is printed below the printable area
    // goes on the next sheet (Put and PutDots start it).
    void Feed(double distance);
    // Ends the sheet (form feed, or a reset after printing on it).
    void EjectPage();
    bool PageMarked() const { return !current_.Empty(); }

    std::vector<Page> Finish();

  private:
    double left_, top_, right_, bottom_;
    Page current_;
    std::vector<Page> pages_;
};

// The Unicode character a printer's PC character table prints for a byte.
char32_t PrintedCharacter(uint8_t byte);

// Readers of the two languages: each runs the whole stream over the sheet.
void ReadEscp(const uint8_t* bytes, std::size_t size, PageWriter& sheet);
void ReadPcl(const uint8_t* bytes, std::size_t size, PageWriter& sheet);

}  // namespace printout
