// Drawing printed pages into a PDF document with cairo, through the table
// of its functions loaded when the first PDF is drawn (pdf_library.h).
#include "suite/print/pdf_render.h"

#include <unistd.h>

#include <memory>

#include "suite/print/pdf_library.h"
#include "suite/render/cp437.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps blocks of its configuration parse unreachable for the
// life of the process; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() {
    // The pattern is matched as part of the module name, so it covers libfontconfig.so.1 as well.
    return "leak:libfontconfig.so\n";
}
#endif

namespace printout {
namespace {

// Carries the function table because cairo is reached through loaded pointers. A null lib does no
// harm in an empty FontFace, since unique_ptr does not call its deleter for a null pointer.
struct FontFaceDeleter {
    const PdfLibrary* lib = nullptr;
    void operator()(cairo_font_face_t* face) const { lib->cairo_font_face_destroy(face); }
};
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceDeleter>;

// The file fontconfig picks for a family and weight, when it is a
// monospace font ("" otherwise).
std::string MatchMonospace(const PdfLibrary& lib, const char* family, int weight) {
    // Calling this for each lookup is cheap: once fontconfig has its configuration, FcInit returns
    // at once.
    if (lib.FcInit() == FcFalse) return "";
    FcPattern* pattern = lib.FcPatternCreate();
    lib.FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    lib.FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    lib.FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    // Both substitutions have to run before FcFontMatch, which expects a pattern completed by the
    // configuration's rules and the defaults.
    lib.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    lib.FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The match is the closest font, not an exact one: a family that is not installed still gives
    // some other font. That is why spacing and weight are checked on the result.
    FcPattern* match = lib.FcFontMatch(nullptr, pattern, &result);
    lib.FcPatternDestroy(pattern);
    std::string file;
    if (match != nullptr) {
        FcChar8* path = nullptr;
        int spacing = 0;
        int got = 0;
        // A request for bold refuses a lighter match, so the caller gets "" and not a regular file
        // passed off as bold. A request for regular takes whatever weight came back.
        if (lib.FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch &&
            spacing == FC_MONO &&
            lib.FcPatternGetInteger(match, FC_WEIGHT, 0, &got) == FcResultMatch &&
            (weight < FC_WEIGHT_BOLD || got >= FC_WEIGHT_BOLD) &&
            lib.FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        // path points into match, so file must have its own copy before the pattern is destroyed.
        lib.FcPatternDestroy(match);
    }
    return file;
}

// Opens the first face in the file. The pattern can go once the face exists, as cairo keeps what
// it needs of it. A file that is no usable font gives a face in an error state, not null;
// CellWidth is where that shows.
FontFace LoadFace(const PdfLibrary& lib, const std::string& file) {
    FcPattern* pattern = lib.FcPatternCreate();
    lib.FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    lib.FcPatternAddInteger(pattern, FC_INDEX, 0);
    FontFace face(lib.cairo_ft_font_face_create_for_pattern(pattern), FontFaceDeleter{&lib});
    lib.FcPatternDestroy(pattern);
    return face;
}

// Width of one character cell of the face at size 1 (monospace: every
// character's), 0 when the face does not load.
double CellWidth(const PdfLibrary& lib, cairo_t* cr, cairo_font_face_t* face) {
    lib.cairo_set_font_face(cr, face);
    lib.cairo_set_font_size(cr, 1);
    // The scaled font belongs to cr and must not be destroyed here. On failure cairo returns a
    // font object with an error status, so the status is tested and not the pointer.
    cairo_scaled_font_t* font = lib.cairo_get_scaled_font(cr);
    if (lib.cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return 0;
    cairo_text_extents_t extents;
    lib.cairo_scaled_font_text_extents(font, "M", &extents);
    return extents.x_advance;
}

// Each cell width is measured at size 1, so it is a fraction of the em that DrawRun can divide by
// to fit the face to the printer's cell.
struct Faces {
    FontFace regular;
    FontFace bold;  // null: the regular face drawn twice
    double regularCell = 0;
    double boldCell = 0;
};

// cairo hands over the document in pieces, some of them only when the surface is finished, so the
// vector behind closure must live until then.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::string Utf8(const std::u32string& text) {
    std::string out;
    // A zero character becomes a blank so that it still takes up its cell and the characters after
    // it keep their columns.
    for (char32_t c : text) host::AppendUtf8(out, c == 0 ? U' ' : c);
    return out;
}

void DrawRun(const PdfLibrary& lib, cairo_t* cr, const Faces& faces, const TextRun& run) {
    bool boldFace = run.bold && faces.bold != nullptr;
    lib.cairo_set_font_face(cr, boldFace ? faces.bold.get() : faces.regular.get());
    double cell = boldFace ? faces.boldCell : faces.regularCell;
    cairo_matrix_t matrix;
    // Width and height are scaled separately. With an advance of 7.2, a size of 10 and a face
    // whose cell is 0.6, the horizontal scale is 12 and the vertical 10; each glyph then advances
    // 0.6 * 12 = 7.2 points, just one printer cell.
    lib.cairo_matrix_init(&matrix, run.advance / cell, 0, 0, run.size, 0, 0);
    lib.cairo_set_font_matrix(cr, &matrix);
    cairo_scaled_font_t* font = lib.cairo_get_scaled_font(cr);

    std::string utf8 = Utf8(run.text);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags = static_cast<cairo_text_cluster_flags_t>(0);
    // With null pointers passed in, cairo allocates both arrays, and they are freed after drawing.
    // On failure nothing is allocated, so the early return has nothing to free.
    if (lib.cairo_scaled_font_text_to_glyphs(
            font, run.x, run.baseline, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
            &glyphCount, &clusters, &clusterCount, &flags) != CAIRO_STATUS_SUCCESS)
        return;
    // Every character sits in its own cell of the printer's grid.
    int glyph = 0;
    int character = 0;
    std::size_t byte = 0;
    for (int c = 0; c < clusterCount; ++c) {
        // The glyphs of one cluster share the cell of its first character, so x follows the
        // character count and not the glyph count. For a run at 72 with an advance of 7.2, the
        // third character goes to 72 + 14.4 = 86.4.
        for (int g = 0; g < clusters[c].num_glyphs && glyph < glyphCount; ++g, ++glyph)
            glyphs[glyph].x = run.x + run.advance * character;
        // The characters of the cluster: its bytes that start a UTF-8 sequence.
        for (int b = 0; b < clusters[c].num_bytes && byte < utf8.size(); ++b, ++byte)
            if ((static_cast<uint8_t>(utf8[byte]) & 0xC0) != 0x80) ++character;
    }
    // The clusters tie the glyphs to their UTF-8 bytes, which lets the PDF carry the text itself.
    // Only x was changed above, so the glyph and byte counts still agree with them.
    lib.cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount,
                               clusters, clusterCount, flags);
    if (run.bold && !boldFace) {
        // Double strike: the same characters again as outlines, a little
        // to the right, so the text is there once.
        lib.cairo_save(cr);
        // At size 10 the shift is 0.4 points. The save and restore around it keep the shift out of
        // the underline and the next run.
        lib.cairo_translate(cr, run.size * 0.04, 0);
        lib.cairo_glyph_path(cr, glyphs, glyphCount);
        lib.cairo_fill(cr);
        lib.cairo_restore(cr);
    }
    lib.cairo_glyph_free(glyphs);
    lib.cairo_text_cluster_free(clusters);

    if (run.underline) {
        // At size 10 the line is 0.6 points thick; at size 8 it would be 0.48 and is raised to
        // 0.5.
        double width = run.size * 0.06 < 0.5 ? 0.5 : run.size * 0.06;
        double y = run.baseline + run.size * 0.15;
        lib.cairo_set_line_width(cr, width);
        lib.cairo_move_to(cr, run.x, y);
        // text holds one element for each character, so the line spans whole cells, blanks
        // included.
        lib.cairo_line_to(cr, run.x + run.advance * static_cast<double>(run.text.size()), y);
        lib.cairo_stroke(cr);
    }
}

void DrawImage(const PdfLibrary& lib, cairo_t* cr, const DotImage& image) {
    // One byte of coverage for each dot: the image serves as a stencil and has no colour of its
    // own.
    cairo_surface_t* dots =
        lib.cairo_image_surface_create(CAIRO_FORMAT_A8, image.columns, image.rows);
    if (lib.cairo_surface_status(dots) != CAIRO_STATUS_SUCCESS) {
        lib.cairo_surface_destroy(dots);
        return;
    }
    lib.cairo_surface_flush(dots);
    unsigned char* data = lib.cairo_image_surface_get_data(dots);
    // cairo pads its rows, so a row may be longer than the number of columns: 5 columns take 8
    // bytes. Rows are therefore found by stride, while image.dots is packed without gaps.
    int stride = lib.cairo_image_surface_get_stride(dots);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.columns; ++c)
            data[r * stride + c] =
                image.dots[static_cast<std::size_t>(r * image.columns + c)] != 0 ? 255 : 0;
    // Needed after writing to the pixels directly, as cairo may otherwise go on using what it knew
    // of the surface before.
    lib.cairo_surface_mark_dirty(dots);
    lib.cairo_save(cr);
    lib.cairo_translate(cr, image.x, image.top);
    // One image pixel becomes one printer dot of dotWidth by dotHeight points.
    lib.cairo_scale(cr, image.dotWidth, image.dotHeight);
    cairo_pattern_t* pattern = lib.cairo_pattern_create_for_surface(dots);
    // Without this filter, scaling would blur the edges between dots.
    lib.cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // Paints the current colour, black from RenderPdf, where dots are set; elsewhere the sheet
    // shows through.
    lib.cairo_mask(cr, pattern);
    lib.cairo_pattern_destroy(pattern);
    lib.cairo_restore(cr);
    lib.cairo_surface_destroy(dots);
}

}  // namespace

bool FindPdfFonts(const std::string& configured, PdfFonts* fonts, std::string* reason) {
    *fonts = PdfFonts{};
    if (!configured.empty()) {
        // Only readability is tested here. A readable file that is not a font is found out by
        // RenderPdf.
        if (access(configured.c_str(), R_OK) != 0) {
            *reason = "font " + configured + " cannot be read";
            return false;
        }
        fonts->regular = configured;
        // bold stays empty, so bold text in a configured font is struck twice.
        return true;
    }
    const PdfLibrary* lib = PdfDrawingLibrary(reason);
    if (lib == nullptr) return false;
    for (const char* family : {"DejaVu Sans Mono", "monospace"}) {
        fonts->regular = MatchMonospace(*lib, family, FC_WEIGHT_REGULAR);
        if (fonts->regular.empty()) continue;
        fonts->bold = MatchMonospace(*lib, family, FC_WEIGHT_BOLD);
        // One file for both weights would make bold look like regular; an empty name makes DrawRun
        // strike twice instead.
        if (fonts->bold == fonts->regular) fonts->bold.clear();
        return true;
    }
    *reason = "no monospace font found (install fonts-dejavu-core)";
    return false;
}

bool RenderPdf(const std::vector<Page>& pages, Paper paper, const PdfFonts& fonts,
               std::vector<uint8_t>* pdf, std::string* reason) {
    pdf->clear();
    // An empty job succeeds without loading cairo at all.
    if (pages.empty()) return true;
    const PdfLibrary* loaded = PdfDrawingLibrary(reason);
    if (loaded == nullptr) return false;
    const PdfLibrary& lib = *loaded;
    PaperSize size = SizeOf(paper);
    // cairo keeps the first error in its objects and ignores later drawing, so the drawing calls
    // go unchecked and the status is read once at the end.
    cairo_surface_t* surface =
        lib.cairo_pdf_surface_create_for_stream(Collect, pdf, size.width, size.height);
    lib.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Printout");
    lib.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                       "office suite printing");
    cairo_t* cr = lib.cairo_create(surface);

    Faces faces;
    faces.regular = LoadFace(lib, fonts.regular);
    faces.regularCell = CellWidth(lib, cr, faces.regular.get());
    if (!fonts.bold.empty()) {
        faces.bold = LoadFace(lib, fonts.bold);
        faces.boldCell = CellWidth(lib, cr, faces.bold.get());
        if (faces.boldCell <= 0) faces.bold.reset();
    }
    // When the regular face fails, no page is drawn, but the code still runs on to release the
    // cairo objects. The reason set here is kept over a later cairo error.
    bool ok = faces.regularCell > 0;
    if (!ok) *reason = "font " + fonts.regular + " cannot be loaded";

    for (std::size_t p = 0; ok && p < pages.size(); ++p) {
        lib.cairo_set_source_rgb(cr, 0, 0, 0);
        // Images go first so that text lies on top of them.
        for (const DotImage& image : pages[p].images) DrawImage(lib, cr, image);
        for (const TextRun& run : pages[p].texts) DrawRun(lib, cr, faces, run);
        lib.cairo_show_page(cr);
    }
    // Must be read while cr still exists.
    cairo_status_t status = lib.cairo_status(cr);
    lib.cairo_destroy(cr);
    faces = Faces{};
    // Finishing writes the rest of the document through Collect. pdf is complete only after this,
    // and an error while writing shows in the surface's status.
    lib.cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = lib.cairo_surface_status(surface);
    lib.cairo_surface_destroy(surface);
    if (ok && status != CAIRO_STATUS_SUCCESS) {
        *reason = std::string("cairo: ") + lib.cairo_status_to_string(status);
        ok = false;
    }
    // A failed document is emptied, so the caller never gets half a PDF.
    if (!ok) pdf->clear();
    return ok;
}

}  // namespace printout
