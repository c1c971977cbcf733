// The PDF printouts of the port targets, from the paper and font settings.
#include "suite/print/pdf_printing.h"

#include "suite/host/ports.h"
#include "suite/host/settings.h"
#include "suite/print/pdf_render.h"
#include "suite/print/printed_pages.h"

// Connects PDF rendering to the port targets and turns one job's printer bytes into a PDF. The
// paper and font settings are read again for each job and checked first; then the bytes are laid
// out as pages for that paper and drawn.
void UsePdfPrintouts() {
    host::SetPdfRenderer(&RenderPrintoutPdf);
}

bool RenderPrintoutPdf(const std::vector<uint8_t>& job, std::vector<uint8_t>* pdf,
                       std::string* reason) {
    std::string paperName = host::Setting("paper", "a4");
    printout::Paper paper = printout::Paper::kA4;
    if (paperName == "letter" || paperName == "Letter")
        paper = printout::Paper::kLetter;
    else if (paperName != "a4" && paperName != "A4") {
        *reason = "paper " + paperName + " is neither a4 nor letter";
        return false;
    }
    printout::PdfFonts fonts;
    // Finding the fonts before the layout means a font failure returns with pdf untouched.
    if (!printout::FindPdfFonts(host::Setting("print.font"), &fonts, reason)) return false;
    std::vector<printout::Page> pages = printout::LayOutPrintout(job.data(), job.size(), paper);
    return printout::RenderPdf(pages, paper, fonts, pdf, reason);
}
