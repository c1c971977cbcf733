// The programs start without the PDF drawing library: it is loaded when the
// first PDF is drawn, so neither it nor the libraries it brings may be
// among the programs' NEEDED entries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tmux.h"

namespace {

// The NEEDED entries of an ELF file's dynamic section, as readelf lists them.
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::string out;
    EXPECT_EQ(testsupport::RunProgram({"readelf", "-d", path}, &out), 0) << path;
    std::vector<std::string> needed;
    std::istringstream lines(out);
    const std::string mark = "Shared library: [";
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find(mark);
        if (line.find("(NEEDED)") == std::string::npos || at == std::string::npos) continue;
        at += mark.size();
        needed.push_back(line.substr(at, line.find(']', at) - at));
    }
    return needed;
}

TEST(KlendoLibraries, ProgramsDoNotNeedThePdfDrawingLibrary) {
    for (const char* program : {"klendo", "sampleoffice"}) {
        SCOPED_TRACE(program);
        std::vector<std::string> needed = NeededLibraries(std::string(SUITE_BIN) + "/" + program);
        bool libc = false;
        for (const std::string& library : needed) {
            libc = libc || library == "libc.so.6";
            for (const char* drawing :
                 {"libcairo", "libfontconfig", "libfreetype", "libpixman", "libX", "libxcb"})
                EXPECT_FALSE(library.starts_with(drawing)) << library;
        }
        EXPECT_TRUE(libc) << "no NEEDED entries read";  // the list was read at all
    }
}

}  // namespace
