// Reading console font files: gunzipped when compressed, handed to the PSF
// parser of suite/render; the screen pictures' font chosen by the settings.
#include "suite/host/console_font.h"

#include <zlib.h>

#include <cstdint>

#include "suite/host/settings.h"

namespace host {
namespace font_files {

// The whole file, gunzipped when it is compressed (gzread passes plain
// files through unchanged).
bool ReadAll(const std::string& path, std::vector<uint8_t>* data) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[16384];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0)
        data->insert(data->end(), buffer, buffer + n);
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

}  // namespace font_files

int LoadCp437Font(const std::vector<std::string>& paths, Cp437Font* font) {
    std::vector<std::vector<uint8_t>> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        // A file that cannot be read wholly counts as no font at all.
        if (!font_files::ReadAll(paths[i], &files[i])) files[i].clear();
        if (i == 0 && files[0].empty()) return -1;
    }
    return BuildCp437Font(files, font);
}

const Cp437Font* ScreenFont() {
    // Kept for the whole run and never destroyed: pictures are also taken
    // while the program ends (the console's last screen).
    static const Cp437Font* font = [] {
        const std::string dir = "/usr/share/consolefonts/";
        std::vector<std::string> paths;
        std::string chosen = Setting("console.font", "");
        if (!chosen.empty()) paths.push_back(chosen);
        // The first has true double lines and distinct glyphs for nearly all
        // of the set; the second fills in the few accented letters it lacks.
        paths.push_back(dir + "FullGreek-VGA16.psf.gz");
        paths.push_back(dir + "Uni2-VGA16.psf.gz");
        auto* f = new Cp437Font;
        if (LoadCp437Font(paths, f) == 0) return static_cast<const Cp437Font*>(f);
        delete f;
        return static_cast<const Cp437Font*>(nullptr);
    }();
    return font;
}

}  // namespace host
