// The control characters every layer names by the same constant: Esc (the
// key and the start of terminal and printer sequences) and Ctrl-Z (the end
// of a DOS text file). The printer status bits are in suite/host/ports.h.
#pragma once

#include <cstdint>

namespace host {

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kCtrlZ = 0x1A;

}  // namespace host
