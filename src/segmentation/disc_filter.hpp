// Grayscale erosion and dilation with a disc: vigra::discErosion and
// vigra::discDilation on 8-bit copies of the image (each pixel clamped to
// 0..255 and rounded half up), bit for bit, with the row loops of a given
// vector level.
#pragma once

#include "passes/simd_level.hpp"

namespace imgop {

enum class DiscRank { minimum, maximum };

// The minimum (erosion) or maximum (dilation) over the disc of `radius`
// around each pixel, of src into dest (width x height floats, both at least
// 1, radius at least 0). dest may be src or overlap it in any way. Exhausted
// memory throws std::bad_alloc.
void discFiltered(const float* src, float* dest, int width, int height, int radius, DiscRank rank,
                  SimdLevel level = processorSimdLevel());

}  // namespace imgop
