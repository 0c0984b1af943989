// Image-sized temporaries that cost few page faults when they are fresh.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace imgop {

// `bytes` bytes, uninitialised, released with std::free: the filters'
// temporaries and the decoders' sample buffers. From 32 MiB up, where every
// block is freshly mapped, the block is aligned to 2 MiB and advised to the
// kernel as huge pages (MADV_HUGEPAGE), so it faults in once per 2 MiB
// instead of once per 4 KiB page. Throws std::bad_alloc when memory is
// exhausted.
void* scratchBytes(std::size_t bytes);

struct FreeScratch {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using Scratch = std::unique_ptr<T[], FreeScratch>;

// n elements of T (a type without constructor work), uninitialised.
template <class T>
Scratch<T> scratchArray(std::size_t n) {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    if (n > std::size_t(-1) / sizeof(T))
        throw std::bad_alloc();
    return Scratch<T>(static_cast<T*>(scratchBytes(n * sizeof(T))));
}

}  // namespace imgop
