// Page memory from the system: anonymous mappings, whole huge pages aligned
// to their size and advised for huge pages.
#include "suite/host/page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "suite/host/settings.h"

namespace host {

namespace {

// memory.hugepages = on: whole huge pages asked for. Not by default: where
// the kernel hands the memory of free huge pages back to a virtual
// machine's host, faulting such a page in again can take many times what
// the small pages' faults cost (a run now and then far slower than the
// rest).
bool HugePagesWanted() {
    static const bool wanted = Setting("memory.hugepages", "off") == "on";
    return wanted;
}

struct KeptPiece {
    void* memory;
    std::size_t size;
};

std::vector<KeptPiece> kept;
std::size_t keptBytes = 0;

}  // namespace

void* TakePageMemory(std::size_t size, PageContents contents) {
    if (size == 0) return nullptr;
    if (contents == PageContents::kAny) {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].size != size) continue;
            void* memory = kept[i].memory;
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            keptBytes -= size;
            return memory;
        }
    }
    if (size % kHugePageBytes != 0 || !HugePagesWanted()) {
        void* memory =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : memory;
    }
    // A huge page must start at a multiple of its size: map one more than
    // asked and give back what lies outside the aligned part.
    const std::size_t mapped = size + kHugePageBytes;
    void* memory =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > start) (void)munmap(memory, aligned - start);  // cannot fail on a part we mapped
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size)
        (void)munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    // Only advice: without huge pages the memory is ordinary pages.
    (void)madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void GivePageMemory(void* memory, std::size_t size) {
    // Unmapping a mapping this process made does not fail.
    if (memory != nullptr) (void)munmap(memory, size);
}

void KeepPageMemory(void* memory, std::size_t size) {
    if (memory == nullptr) return;
    if (keptBytes + size > kKeptPageBytes) {
        GivePageMemory(memory, size);
        return;
    }
    kept.push_back({memory, size});
    keptBytes += size;
}

void ReleaseKeptPageMemory() {
    for (const KeptPiece& piece : kept) GivePageMemory(piece.memory, piece.size);
    kept.clear();
    keptBytes = 0;
}

}  // namespace host
