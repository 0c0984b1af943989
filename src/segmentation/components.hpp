// Connected components of equal pixels, eight neighbours: VIGRA's
// labelImage with std::equal_to<float>, bit for bit, with the row loops of
// a given vector level.
#pragma once

#include <cstdint>

#include "passes/simd_level.hpp"

namespace imgop {

// Labels the 8-connected components of equal pixels of src (compared as
// floats: 0.0 equals -0.0, a NaN equals nothing) into dest as floats 1, 2,
// ... in the raster order of each component's first pixel; returns their
// count. width and height at least 1, width * height at most INT_MAX.
// dest is written only after every allocation succeeded; it may be src
// itself, but may not overlap it otherwise. Exhausted memory throws
// std::bad_alloc.
std::uint32_t labelComponents(const float* src, float* dest, int width, int height,
                              SimdLevel level = processorSimdLevel());

}  // namespace imgop
