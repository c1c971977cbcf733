// The PDF drawing library's table: a library that is missing, or that
// lacks one of the functions, is a reason naming the file, and the table
// stays empty.
#include "suite/print/pdf_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PdfLibrary, ALibraryThatCannotBeLoadedIsAReason) {
    struct Case {
        const char* cairo;
        const char* fontconfig;
        const char* named;   // the file the reason names
        const char* loader;  // in the loader's reason
    };
    const Case cases[] = {
        {"libcairo-absent.so.2", "libfontconfig.so.1", "libcairo-absent.so.2",
         "libcairo-absent.so.2"},
        {"libcairo.so.2", "libfontconfig-absent.so.1", "libfontconfig-absent.so.1",
         "libfontconfig-absent.so.1"},
        // A library without cairo's functions: the first one missing.
        {"libm.so.6", "libfontconfig.so.1", "libm.so.6", "cairo_create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        printout::PdfLibrary library;
        std::string reason;
        EXPECT_FALSE(printout::LoadPdfLibrary(c.cairo, c.fontconfig, &library, &reason));
        const std::string start =
            std::string("the PDF drawing library ") + c.named + " cannot be loaded: ";
        EXPECT_EQ(reason.substr(0, start.size()), start);
        EXPECT_NE(reason.find(c.loader, start.size()), std::string::npos) << reason;
        EXPECT_EQ(library.cairo_create, nullptr);
        EXPECT_EQ(library.FcInit, nullptr);
    }
}

}  // namespace
