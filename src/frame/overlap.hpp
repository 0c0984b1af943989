// Whether two host buffers share memory. std::less orders any two
// pointers, also those into different arrays, where < is unspecified.
#pragma once

#include <cstddef>
#include <functional>

namespace imgop {

// True when the `count` floats at a and the `count` floats at b overlap.
inline bool overlaps(const float* a, const float* b, std::size_t count) {
    const std::less<const float*> before;
    return before(a, b + count) && before(b, a + count);
}

}  // namespace imgop
