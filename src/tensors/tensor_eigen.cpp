// vigra::tensorEigenRepresentation and vigra::tensorToEdgeCorner in vector
// lanes, bit for bit.
//
// VIGRA computes, per pixel in float: d1 = xx + yy, d2 = xx - yy,
// d3 = 2 * xy, d4 = float(hypot(d2, d3)) (libm's hypot on doubles), then
// float(0.5 * (d1 + d4)), float(0.5 * (d1 - d4)) and, unless d2 and d3 are
// both zero, float(0.5 * atan2f(d3, d2)); tensorToEdgeCorner gives d4, that
// orientation and d1 - d4 (its d3, float(2.0 * xy), is the same float).
// Halving in double and rounding to float is the float product by 0.5f (both
// round the exact half once), so the lanes halve in float.
//
// hypot: for finite d2 and d3 the squares and their sum neither overflow
// nor underflow in double, so sqrt(d2^2 + d3^2) in double is within 2^-52
// (relative) of the exact value, as is libm's hypot (1 ulp): both lie within
// kHypotSlack of the square root. Rounding to float never decreases with its
// argument, so where both ends of that interval round to the same float,
// so does libm's result. Lanes where they do not (a float rounding boundary
// within 2^-40, one pixel in 2^15 or fewer) and lanes with an infinite or NaN
// d2 or d3 take the scalar pixel, libm's calls themselves.
//
// atan2f and atanf: glibc 2.36's (x86-64, no variants by processor) are
// fdlibm's float code, plain float operations. The lanes make the same
// operations on every lane and select the branch's result; their constants
// are fdlibm's (below; glibc's build subtracts some negated, the same sums).
// atan2f's wrapper only sets errno. The branches the lanes do not take give the same
// results as the ones they do:
//  - x == 1 returns atanf(y), the general path's result (atanf is odd);
//  - y == 0: atanf(0) = 0, then z, -z, pi - (0 - pi_lo) = pi and
//    (0 - pi_lo) - pi = -pi: the results atan2f returns there;
//  - |y/x| >= 2^60 (k > 60): pi/2 + pi_lo/2, the float atanf gives for any
//    argument from 2^25 (kAtanBeyondReach);
//  - |y/x| < 2^-59 (k < -60) with x < 0: z = 0 instead of atanf(|y/x|) =
//    |y/x|, below half an ulp of pi_lo (2^-48): z - pi_lo is -pi_lo either way;
//  - |t| < 2^-29 in atanf returns t, selected as such.
// x == 0 (y not zero) is selected: +-pi/2 by y's sign.
//
// fdlibm's constants, from s_atanf.c and e_atan2f.c:
// ====================================================
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
// Developed at SunPro, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
// ====================================================
#include "tensors/tensor_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace imgop {
namespace {

// atan(0.5), atan(1), atan(1.5) and atan(inf) as high and low parts.
constexpr float kAtanHigh[4] = {0x1.dac670p-2f, 0x1.921fb4p-1f, 0x1.f730bcp-1f, 0x1.921fb4p+0f};
constexpr float kAtanLow[4] = {0x1.586ed2p-28f, 0x1.4442d0p-25f, 0x1.281f68p-25f, 0x1.4442d0p-24f};
// The polynomial's coefficients, of z^1 .. z^11 in t * (1 - sum).
constexpr float kAtanTerms[11] = {0x1.555556p-2f, -0x1.99999ap-3f, 0x1.24924ap-3f, -0x1.c71c70p-4f,
                                  0x1.745cdcp-4f, -0x1.3b0f2ap-4f, 0x1.10d66ap-4f, -0x1.dde2d6p-5f,
                                  0x1.97b4b2p-5f, -0x1.2b4442p-5f, 0x1.0ad3aep-6f};
// atanf from 2^25 on: atan(inf)'s two parts summed in float.
constexpr float kAtanBeyondReach = kAtanHigh[3] + kAtanLow[3];
constexpr float kPi = 0x1.921fb6p+1f, kPiLow = -0x1.777a5cp-24f, kHalfPi = 0x1.921fb6p+0f;
// pi/2 + pi_lo/2 (atan2f's result beyond 2^60) is the same float.
static_assert(kAtanBeyondReach == kHalfPi && kHalfPi + 0.5f * kPiLow == kHalfPi,
              "atan2f's and atanf's large-argument results are one float");
constexpr double kHypotSlack = 0x1p-40;

// a + b, and a's NaN when both are NaN: the operand order VIGRA's sums are
// written in, which the compiler is free to swap.
inline float sumNaNFirst(float a, float b) { return std::isnan(a) ? a + 0.0f : a + b; }

// VIGRA's pixels, their own expressions: libm's hypot and atan2f.
void vigraEigenPixel(float xx, float xy, float yy, float& large, float& small, float& orientation) {
    const float d1 = sumNaNFirst(xx, yy), d2 = xx - yy, d3 = 2.0f * xy;
    const float d4 = float(std::hypot(double(d2), double(d3)));
    large = float(0.5 * sumNaNFirst(d1, d4));
    small = float(0.5 * (d1 - d4));
    orientation = d2 == 0.0f && d3 == 0.0f ? 0.0f : float(0.5 * std::atan2(d3, d2));
}

// (d3 is float(2.0 * xy) there, the same float.)
void vigraEdgeCornerPixel(float xx, float xy, float yy, float& edgeness, float& orientation,
                          float& cornerness) {
    const float d1 = sumNaNFirst(xx, yy), d2 = xx - yy, d3 = 2.0f * xy;
    const float d4 = float(std::hypot(double(d2), double(d3)));
    edgeness = d4;
    orientation = d2 == 0.0f && d3 == 0.0f ? 0.0f : float(0.5 * std::atan2(d3, d2));
    cornerness = d1 - d4;
}

using PixelVectors = std::size_t (*)(const float*, const float*, const float*, float* const[3],
                                     std::size_t);
using Pixel = void (*)(float, float, float, float&, float&, float&);

}  // namespace
}  // namespace imgop

#define IMGOP_LEVEL_BODY "tensors/eigen_rows.hpp"
#include "passes/each_level.hpp"

namespace imgop {
namespace {

// The vectors, then the pixels after the last whole vector.
void tensorPixels(PixelVectors vectors, Pixel pixel, const float* xx, const float* xy,
                  const float* yy, float* const out[3], std::size_t count) {
    for (std::size_t i = vectors(xx, xy, yy, out, count); i < count; ++i)
        pixel(xx[i], xy[i], yy[i], out[0][i], out[1][i], out[2][i]);
}

}  // namespace

void tensorEigenPixels(const float* xx, const float* xy, const float* yy, float* large,
                       float* small, float* orientation, std::size_t count, SimdLevel level) {
    float* const out[3] = {large, small, orientation};
    tensorPixels(atLevel<PixelVectors>(level, IMGOP_PER_LEVEL(eigenVectors)), vigraEigenPixel, xx,
                 xy, yy, out, count);
}

void tensorEdgeCornerPixels(const float* xx, const float* xy, const float* yy, float* edgeness,
                            float* orientation, float* cornerness, std::size_t count,
                            SimdLevel level) {
    float* const out[3] = {edgeness, orientation, cornerness};
    tensorPixels(atLevel<PixelVectors>(level, IMGOP_PER_LEVEL(edgeCornerVectors)),
                 vigraEdgeCornerPixel, xx, xy, yy, out, count);
}

}  // namespace imgop
