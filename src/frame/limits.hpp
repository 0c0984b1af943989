// Size checks the entry points make before any VIGRA object is built.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>

#include <vigra/separableconvolution.hxx>

namespace imgop {

// At most this many pixels per image: VIGRA's iterators over host buffers
// step between rows by row * width in int, which overflows beyond it.
constexpr std::int64_t kMaxPixels = INT_MAX;

inline bool pixelCountFits(std::int64_t width, std::int64_t height) {
    return width * height <= kMaxPixels;
}

// Every in-place view needs at least one row and one column, and at most
// kMaxPixels pixels.
inline bool hasPixels(int width, int height) {
    return width > 0 && height > 0 && pixelCountFits(width, height);
}

// Number of taps of the Gaussian (derivative) kernel that vigra::Kernel1D
// builds for `scale` and derivative `order` (radius floor((3 + 0.5 * order) * s + 0.5),
// at least 1; scale 0 with order 0 is the one-tap kernel). Computed in double
// so a huge scale cannot overflow. Returns NaN when VIGRA would refuse the
// scale (negative, not finite, or zero for a derivative).
inline double gaussianTaps(double scale, int order) {
    if (!std::isfinite(scale) || scale < 0.0 || (order > 0 && scale == 0.0))
        return NAN;
    if (scale == 0.0)
        return 1.0;
    double radius = std::floor((3.0 + 0.5 * order) * scale + 0.5);
    if (radius < 1.0)
        radius = 1.0;
    return 2.0 * radius + 1.0;
}

// True when a kernel of `taps` taps fits a line of `length` samples. NaN
// (a refused scale) never fits.
inline bool tapsFit(double taps, int length) { return taps <= double(length); }

// True when a kernel of `taps` taps fits both sides of a width x height image
// that hasPixels accepts.
inline bool fitsImage(double taps, int width, int height) {
    return hasPixels(width, height) && tapsFit(taps, width) && tapsFit(taps, height);
}

// True when the Gaussian kernel for `scale` and `order` is valid and no longer
// than either side of a width x height image. Every kernel has at least one
// tap, so an empty or negative size never fits.
inline bool gaussianFits(double scale, int order, int width, int height) {
    return fitsImage(gaussianTaps(scale, order), width, height);
}

// True when VIGRA's first-derivative Gaussian kernel for `scale` has finite
// taps. It normalises the kernel by the sum of x * k(x); below a scale of
// about 0.0259 the taps beside the centre underflow to 0 and VIGRA refuses
// the kernel, and up to about 0.02634 that sum is so small that dividing by
// it overflows (inf and NaN taps). The smoothing and second-derivative
// kernels have finite taps at every scale above 0 (in the limit the one-tap
// identity and the second difference 1, -2, 1). Call after gaussianFits, so
// the kernel built here is no longer than the image.
inline bool firstDerivativeUsable(double scale) {
    try {
        vigra::Kernel1D<double> kernel;
        kernel.initGaussianDerivative(scale, 1);
        for (int i = kernel.left(); i <= kernel.right(); ++i)
            if (!std::isfinite(kernel[i]))
                return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace imgop
