// Saving the screen as files: the dump and picture made by suite/render, the
// font read from disk, the bytes written here.
#include "suite/host/screenshot.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "suite/host/console_font.h"
#include "suite/host/png.h"
#include "suite/host/terminal.h"

namespace host {
namespace screenshot_files {

// Mode "wb" empties an existing file at once, so a write that fails later returns -1 but leaves a
// short file behind.
int WriteFile(const char* path, const std::string& text) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close stands first so that it runs even after a short write. Its result counts because
    // buffered bytes may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

// The length test keeps s + n - m inside the string. Case matters: "a.PNG" does not match ".png"
// and is saved as text.
bool HasSuffix(const char* s, const char* suffix) {
    size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace screenshot_files

int SaveScreenText(const char* path, const uint8_t* cells, int column, int row, int shape) {
    return screenshot_files::WriteFile(path, ScreenTextDump(cells, column, row, shape));
}

int SaveScreenPng(const char* path, const uint8_t* cells, int column, int row, int shape) {
    // The font is fetched before the path is touched, so without one an existing file keeps its
    // contents.
    const Cp437Font* font = ScreenFont();
    if (!font) return -1;
    std::vector<uint8_t> rgb;
    int w, h;
    RenderScreen(cells, column, row, shape, *font, &rgb, &w, &h);
    return WritePng(path, w, h, rgb.data(), PngColours::kSrgb);
}

int SaveScreenshot(const char* path) {
    int column, row;
    GetCursorPosition(&column, &row);
    if (screenshot_files::HasSuffix(path, ".png"))
        return SaveScreenPng(path, TextMemory(), column, row, CursorShape());
    return SaveScreenText(path, TextMemory(), column, row, CursorShape());
}

}  // namespace host
