// The PDF printouts of the pdf: and queue-pdf: port targets: the paper
// (setting paper = a4 | letter, A4 when unset) and font (setting
// print.font, a TrueType file; DejaVu Sans Mono when unset) settings, the
// layout of a job's printer bytes and their drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Installs the rendering with the port targets; every way of printing calls
// it before it sends anything.
void UsePdfPrintouts();

// A job's printer bytes as a PDF document, as the port targets ask for it.
bool RenderPrintoutPdf(const std::vector<uint8_t>& job, std::vector<uint8_t>* pdf,
                       std::string* reason);
