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

// What a caller needs of the bytes of memory it takes.
enum class PageContents {
    kZero,  // fresh from the system: every byte zero
    kAny,   // to be filled by the caller: may be a piece kept earlier, holding
            // what was written there
};

// size bytes of memory, or nullptr when the system has none to give. With
// kAny, a piece of that size kept by KeepPageMemory is taken again where
// there is one: its pages are the process's already, so filling it costs
// no page faults.
[[nodiscard]] void* TakePageMemory(std::size_t size, PageContents contents = PageContents::kZero);
// Gives back memory TakePageMemory gave, with the same size, to the system.
void GivePageMemory(void* memory, std::size_t size);
// Gives it back to be taken again (kAny) instead, up to kKeptPageBytes in
// all kept; beyond that it goes to the system.
void KeepPageMemory(void* memory, std::size_t size);
// Gives every kept piece to the system.
void ReleaseKeptPageMemory();

// The most page memory kept for taking again (a full pair's data file).
constexpr std::size_t kKeptPageBytes = 8u << 20;

}  // namespace host
