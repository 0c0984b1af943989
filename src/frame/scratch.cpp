// Temporaries in huge pages where the kernel offers them.
#include "frame/scratch.hpp"

#include <sys/mman.h>

#include <new>

namespace imgop {

// Requests of 2 MiB or more get 2 MiB-aligned memory, smaller ones plain malloc; std::free
// releases either.
void* scratchBytes(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        // Near the size_t maximum the rounding wraps below bytes; p then stays null and bad_alloc
        // follows.
        if (rounded >= bytes)
            p = std::aligned_alloc(kHugePage, rounded);
        if (p != nullptr)
            madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        // malloc(0) may return null, which would read as failure below.
        p = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace imgop
