// Memory for large buffers that are filled once and held (a held file's
// pages), taken straight from the system.
//
// The first touch of fresh memory costs the kernel a fault and a cleared
// page for every 4 KB, which for a pair of several megabytes costs more
// than reading the bytes. A buffer of whole huge pages (2 MB, aligned) is
// offered to the kernel for huge pages, which cost one fault and one
// cleared page each; where the kernel does not offer them, or for other
// sizes, it is ordinary memory. Either way it reads as zeros until written.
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
