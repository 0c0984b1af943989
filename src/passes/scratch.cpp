// Temporaries in huge pages where the kernel offers them.
#include "passes/scratch.hpp"

#include <sys/mman.h>

#include <new>

namespace imgop {

// glibc serves blocks below 32 MiB (its largest mmap threshold) from memory
// it keeps and hands out again, so only calls after the first fault pages in
// rarely; larger blocks are fresh mappings every time.
constexpr std::size_t kFreshMappings = std::size_t(32) << 20;

void* scratchBytes(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= kFreshMappings) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (rounded >= bytes)
            p = std::aligned_alloc(kHugePage, rounded);
        if (p != nullptr)
            madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        p = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace imgop
