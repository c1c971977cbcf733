// Entering and leaving graphics mode: the preview.graphics setting, and the
// text memory kept while the framebuffer (suite/render) stands in for it.
#include <cstring>
#include <string>
#include <vector>

#include "suite/host/graphics.h"
#include "suite/host/settings.h"
#include "suite/host/terminal.h"
#include "suite/render/framebuffer_state.h"

namespace host {
namespace graphics_mode {

// The text memory as it was when graphics mode was entered.
std::vector<uint8_t> savedText;

}  // namespace graphics_mode

int InitGraph(int driver, int mode, const char* /*driverPath*/) {
    std::string enabled = Setting("preview.graphics", "on");
    if (enabled == "off" || enabled == "no" || enabled == "0") return kGraphNotDetected;
    int width = 0, height = 0, colours = 2;
    int result = graphics::AdapterMode(driver, mode, &width, &height, &colours);
    if (result != kGraphOk) return result;
    if (!InGraphicsMode())
        graphics_mode::savedText.assign(TextMemory(), TextMemory() + kTextMemorySize);
    graphics::StartFramebuffer(width, height, colours);
    return kGraphOk;
}

void CloseGraph() {
    if (!InGraphicsMode()) return;
    graphics::StopFramebuffer();
    const std::vector<uint8_t>& saved = graphics_mode::savedText;
    if (saved.size() == static_cast<std::size_t>(kTextMemorySize))
        std::memcpy(TextMemory(), saved.data(), saved.size());
}

}  // namespace host
