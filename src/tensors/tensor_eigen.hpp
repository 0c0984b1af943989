// vigra::tensorEigenRepresentation and vigra::tensorToEdgeCorner on float
// bands, bit for bit, in the vector lanes of a given level.
#pragma once

#include <cstddef>

#include "passes/simd_level.hpp"

namespace imgop {

// For each of `count` pixels of the bands xx, xy, yy: the large and small
// eigenvalues and the orientation, as VIGRA's loop gives them. An output
// may be an input or another output (the same pointer); it must not
// overlap one in any other way.
void tensorEigenPixels(const float* xx, const float* xy, const float* yy, float* large,
                       float* small, float* orientation, std::size_t count,
                       SimdLevel level = processorSimdLevel());

// The same for the edgeness, orientation and cornerness VIGRA's
// tensorToEdgeCorner gives.
void tensorEdgeCornerPixels(const float* xx, const float* xy, const float* yy, float* edgeness,
                            float* orientation, float* cornerness, std::size_t count,
                            SimdLevel level = processorSimdLevel());

}  // namespace imgop
