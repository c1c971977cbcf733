// Printed pages as a PDF document: each sheet drawn with cairo on a page of
// the chosen paper, the characters in a monospace TrueType font placed on
// the printer's character grid (so the text can be searched and copied),
// bit images as dots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "suite/print/printed_pages.h"

namespace printout {

// The font files the characters are drawn with. Without a bold face bold
// characters are the regular ones drawn a second time, a little thicker.
struct PdfFonts {
    std::string regular;
    std::string bold;
};

// The fonts: `configured` (a TrueType file) when it is given, else DejaVu
// Sans Mono, else any monospace font fontconfig knows. False, with the
// reason, when there is none or fontconfig cannot be loaded.
bool FindPdfFonts(const std::string& configured, PdfFonts* fonts, std::string* reason);

// The PDF of the pages into pdf (nothing for no pages). False, with the
// reason, when cairo or the font cannot be loaded or cairo fails.
bool RenderPdf(const std::vector<Page>& pages, Paper paper, const PdfFonts& fonts,
               std::vector<uint8_t>* pdf, std::string* reason);

}  // namespace printout
