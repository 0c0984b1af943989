// VIGRA's rotation and affine warp of spline orders 1 to 4 (vigra::rotateImage
// and vigra::affineWarpImage over a vigra::SplineImageView), bit for bit,
// one destination row at a time: the source points of the row first, then
// the spline weights of all its inside points in vector lanes, then the sums.
#pragma once

#include "passes/simd_level.hpp"

namespace imgop {

// `coefficients` is what vigra::SplineImageView<order> holds for the source
// image (width x height, at least the order's smallest side): the pixels for
// order 1, the prefiltered image (splinePrefilter) for orders 2 to 4. Only
// destination pixels whose source point lies inside the image are written.

// vigra::rotateImage by angleInDegree about the image centre.
void rotateWithSpline(SimdLevel level, int order, const float* coefficients, int width, int height,
                      float* dest, double angleInDegree);

// vigra::affineWarpImage: dest (x, y) samples matrix * (x, y, 1), the 3 x 3
// matrix column by column (an affine one: its last row 0, 0, 1).
void warpWithSpline(SimdLevel level, int order, const float* coefficients, int width, int height,
                    float* dest, const double* matrix);

// The cubic spline's 4 weights for each of `count` offsets as the warps
// compute them at `level`: weight i of offset p, vigra::BSpline<3, double>
// at (offset + 1) - i, at k[i * count + p].
void cubicWeights(SimdLevel level, const double* offsets, int count, double* k);

}  // namespace imgop
