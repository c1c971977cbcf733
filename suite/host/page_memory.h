// Memory for large buffers that are filled once and held (a held file's
// pages), taken straight from the system: it reads as zeros until written,
// so nothing has to clear it, and it goes back to the system when given
// back. With the setting memory.hugepages = on, a buffer of whole huge
// pages (2 MB) is aligned to them and offered to the kernel for huge pages,
// which cost one fault and one cleared page each instead of 512.
#pragma once

#include <cstddef>

namespace host {

// The size of a huge page: buffers of a whole number of them may get huge
// pages.
constexpr std::size_t kHugePageBytes = 2u << 20;

// size bytes of fresh memory, zero-filled, or nullptr when the system has
// none to give.
[[nodiscard]] void* TakePageMemory(std::size_t size);
// Gives back memory TakePageMemory gave, with the same size.
void GivePageMemory(void* memory, std::size_t size);

}  // namespace host
