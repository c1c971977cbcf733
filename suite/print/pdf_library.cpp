// Loading the PDF drawing library's functions into their table.
#include "suite/print/pdf_library.h"

#include "suite/host/shared_library.h"

namespace printout {
namespace {

// Debian's run-time names of the libraries.
constexpr const char* kCairoFile = "libcairo.so.2";
constexpr const char* kFontconfigFile = "libfontconfig.so.1";

std::string CannotLoad(const char* file, const std::string& loaderReason) {
    return std::string("the PDF drawing library ") + file + " cannot be loaded: " + loaderReason;
}

// Sets *function to the library's symbol name; false, with the reason, when
// it has none.
template <typename Function>
bool Find(host::SharedLibrary* library, const char* file, const char* name, Function* function,
          std::string* reason) {
    std::string loaderReason;
    void* address = host::FindSymbol(library, name, &loaderReason);
    if (address == nullptr) {
        *reason = CannotLoad(file, loaderReason);
        return false;
    }
    *function = reinterpret_cast<Function>(address);
    return true;
}

// The library of this file name; nullptr, with the reason, when it cannot
// be loaded.
host::SharedLibrary* Open(const char* file, std::string* reason) {
    std::string loaderReason;
    host::SharedLibrary* library = host::OpenSharedLibrary(file, &loaderReason);
    if (library == nullptr) *reason = CannotLoad(file, loaderReason);
    return library;
}

}  // namespace

bool LoadPdfLibrary(const char* cairoFile, const char* fontconfigFile, PdfLibrary* library,
                    std::string* reason) {
    PdfLibrary loaded;
    host::SharedLibrary* cairo = Open(cairoFile, reason);
    if (cairo == nullptr) return false;
#define PDF_FIND_CAIRO(name) \
    if (!Find(cairo, cairoFile, #name, &loaded.name, reason)) return false;
    PDF_CAIRO_FUNCTIONS(PDF_FIND_CAIRO)
#undef PDF_FIND_CAIRO

    host::SharedLibrary* fontconfig = Open(fontconfigFile, reason);
    if (fontconfig == nullptr) return false;
#define PDF_FIND_FONTCONFIG(name) \
    if (!Find(fontconfig, fontconfigFile, #name, &loaded.name, reason)) return false;
    PDF_FONTCONFIG_FUNCTIONS(PDF_FIND_FONTCONFIG)
#undef PDF_FIND_FONTCONFIG

    *library = loaded;
    return true;
}

const PdfLibrary* PdfDrawingLibrary(std::string* reason) {
    static PdfLibrary library;
    static bool loaded = false;
    if (!loaded) loaded = LoadPdfLibrary(kCairoFile, kFontconfigFile, &library, reason);
    return loaded ? &library : nullptr;
}

}  // namespace printout
