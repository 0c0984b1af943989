// vigra::SplineImageView's value at a point inside the image, for the
// splines of order 1 to 4, with VIGRA's operations in VIGRA's order, over a
// row-major image of spline coefficients (the prefiltered image for orders 2
// to 4, the pixels for order 1). Only the point's own work is done: no
// position cache, no range checks for points VIGRA's warps never pass (they
// sample only where isInside holds).
#pragma once

#include <cstddef>
#include <cstdlib>

#include <vigra/splines.hxx>

namespace imgop {

template <int ORDER>
class SplineSampler {
public:
    SplineSampler(const float* coefficients, int width, int height)
        : image_(coefficients), w_(width), h_(height) {}

    // isInside: 0 <= x <= width - 1 and 0 <= y <= height - 1.
    bool inside(double x, double y) const {
        return x >= 0.0 && x <= w_ - 1.0 && y >= 0.0 && y <= h_ - 1.0;
    }

    // The view's operator()(x, y) for a point inside.
    float operator()(double x, double y) const {
        int ix[kSize], iy[kSize];
        double kx[kSize], ky[kSize];
        weights(x, w_, ix, kx);
        weights(y, h_, iy, ky);
        float sum = float(ky[0] * rowSum(iy[0], ix, kx));
        for (int j = 1; j < kSize; ++j)
            sum += float(ky[j] * rowSum(iy[j], ix, kx));
        return sum;
    }

private:
    static constexpr int kSize = ORDER + 1, kCentre = ORDER / 2;

    // calculateIndices for one axis of n samples, then coefficients(): the
    // view's interior formula where the point is far enough from both ends,
    // its reflecting one elsewhere (which gives the same indices and offset
    // wherever both apply), then the spline's weights at t - i.
    void weights(double x, int n, int* index, double* k) const {
        const double low = kCentre, high = n - kCentre - 2;
        double offset;
        if (x > low && x < high) {
            const int first = (ORDER % 2) ? int(x - kCentre) : int(x + 0.5 - kCentre);
            for (int i = 0; i < kSize; ++i)
                index[i] = first + i;
            offset = x - index[kCentre];
        } else {
            // floor of a non-negative value (the point is inside) is its
            // truncation, without a call to floor.
            const int centre = (ORDER % 2) ? int(x) : int(x + 0.5);
            const int last = n - 1;
            for (int i = 0; i < kSize; ++i)
                index[i] = x >= high ? last - std::abs(last - centre - (i - kCentre))
                                     : std::abs(centre - (kCentre - i));
            offset = x - centre;
        }
        const double t = offset + kCentre;
        for (int i = 0; i < kSize; ++i)
            k[i] = spline_(t - i);
    }

    // The view's inner sum along row y, in float: each product rounded, then
    // added from the last tap down to the first (VIGRA's unrolled recursion).
    float rowSum(int y, const int* ix, const double* kx) const {
        const float* row = image_ + std::size_t(y) * std::size_t(w_);
        float sum = float(kx[0] * row[ix[0]]);
        for (int i = 1; i < kSize; ++i)
            sum = float(kx[i] * row[ix[i]]) + sum;
        return sum;
    }

    const float* image_;
    int w_, h_;
    vigra::BSpline<ORDER, double> spline_;
};

// SplineImageView<1>: bilinear interpolation in double from the pixels.
template <>
class SplineSampler<1> {
public:
    SplineSampler(const float* pixels, int width, int height)
        : image_(pixels), w_(width), h_(height) {}

    bool inside(double x, double y) const {
        return x >= 0.0 && x <= w_ - 1.0 && y >= 0.0 && y <= h_ - 1.0;
    }

    // floor of the non-negative coordinates of a point inside is their
    // truncation, without a call to floor.
    float operator()(double x, double y) const {
        int ix = int(x);
        if (ix == w_ - 1)
            --ix;
        const double tx = x - ix;
        int iy = int(y);
        if (iy == h_ - 1)
            --iy;
        const double ty = y - iy;
        const float* r0 = image_ + std::size_t(iy) * std::size_t(w_);
        const float* r1 = r0 + w_;
        return float((1.0 - ty) * ((1.0 - tx) * r0[ix] + tx * r0[ix + 1]) +
                     ty * ((1.0 - tx) * r1[ix] + tx * r1[ix + 1]));
    }

private:
    const float* image_;
    int w_, h_;
};

}  // namespace imgop
