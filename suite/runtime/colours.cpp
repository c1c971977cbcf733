// The two built-in colour sets: monochrome (display types below 3) and colour.
#include "suite/runtime/colours.h"

namespace {

constexpr uint16_t kMonochrome[kColourCount] = {0x00, 0x07, 0x0F, 0x70, 0x8F, 0x07, 0x07,
                                                0x07, 0x0F, 0x0F, 0x0F, 0x8F, 0x07};
constexpr uint16_t kColour[kColourCount] = {0x10, 0x17, 0x1E, 0x70, 0x14, 0x1B, 0x70,
                                            0x70, 0x70, 0x70, 0x70, 0x70, 0x70};

}  // namespace

const uint16_t* ColourTable(int displayType) {
    return displayType >= 3 ? kColour : kMonochrome;
}
