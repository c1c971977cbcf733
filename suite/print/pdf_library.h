// The functions of the PDF drawing library (cairo, with fontconfig to find
// the fonts), called through a table filled when the first PDF is drawn,
// so that the programs start without loading the library and the dozen
// libraries it brings. cairo's PDF surface and FreeType fonts are in
// libcairo.so.2 itself.
#pragma once

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <string>

namespace printout {

// Every function the PDF drawing calls: F(name) for each.
#define PDF_CAIRO_FUNCTIONS(F)               \
    F(cairo_create)                          \
    F(cairo_destroy)                         \
    F(cairo_status)                          \
    F(cairo_status_to_string)                \
    F(cairo_save)                            \
    F(cairo_restore)                         \
    F(cairo_translate)                       \
    F(cairo_scale)                           \
    F(cairo_set_source_rgb)                  \
    F(cairo_set_line_width)                  \
    F(cairo_move_to)                         \
    F(cairo_line_to)                         \
    F(cairo_stroke)                          \
    F(cairo_fill)                            \
    F(cairo_mask)                            \
    F(cairo_show_page)                       \
    F(cairo_matrix_init)                     \
    F(cairo_set_font_face)                   \
    F(cairo_set_font_size)                   \
    F(cairo_set_font_matrix)                 \
    F(cairo_get_scaled_font)                 \
    F(cairo_font_face_destroy)               \
    F(cairo_ft_font_face_create_for_pattern) \
    F(cairo_scaled_font_status)              \
    F(cairo_scaled_font_text_extents)        \
    F(cairo_scaled_font_text_to_glyphs)      \
    F(cairo_show_text_glyphs)                \
    F(cairo_glyph_path)                      \
    F(cairo_glyph_free)                      \
    F(cairo_text_cluster_free)               \
    F(cairo_image_surface_create)            \
    F(cairo_image_surface_get_data)          \
    F(cairo_image_surface_get_stride)        \
    F(cairo_surface_status)                  \
    F(cairo_surface_flush)                   \
    F(cairo_surface_mark_dirty)              \
    F(cairo_surface_finish)                  \
    F(cairo_surface_destroy)                 \
    F(cairo_pattern_create_for_surface)      \
    F(cairo_pattern_set_filter)              \
    F(cairo_pattern_destroy)                 \
    F(cairo_pdf_surface_create_for_stream)   \
    F(cairo_pdf_surface_set_metadata)

#define PDF_FONTCONFIG_FUNCTIONS(F) \
    F(FcInit)                       \
    F(FcConfigSubstitute)           \
    F(FcDefaultSubstitute)          \
    F(FcFontMatch)                  \
    F(FcPatternCreate)              \
    F(FcPatternDestroy)             \
    F(FcPatternAddInteger)          \
    F(FcPatternAddString)           \
    F(FcPatternGetInteger)          \
    F(FcPatternGetString)

// The table: a member of each function's own type and name, so a call
// reads lib.cairo_create(surface) and is checked against the library's
// declaration.
struct PdfLibrary {
#define PDF_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    PDF_CAIRO_FUNCTIONS(PDF_FUNCTION_POINTER)
    PDF_FONTCONFIG_FUNCTIONS(PDF_FUNCTION_POINTER)
#undef PDF_FUNCTION_POINTER
};

// The table loaded from libcairo.so.2 and libfontconfig.so.1 at the first
// call. nullptr, with the reason, when a library or one of its functions
// cannot be loaded; the next call tries again.
[[nodiscard]] const PdfLibrary* PdfDrawingLibrary(std::string* reason);

// Fills library from the named library files ("libcairo.so.2",
// "libfontconfig.so.1"). False, with the reason naming the file and the
// loader's own, when one cannot be loaded or lacks one of the functions;
// library is left as it was then.
[[nodiscard]] bool LoadPdfLibrary(const char* cairoFile, const char* fontconfigFile,
                                  PdfLibrary* library, std::string* reason);

}  // namespace printout
