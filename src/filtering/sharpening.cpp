// Sharpening (a fixed 3x3 kernel, or against a Gaussian-smoothed copy) and
// edge-preserving nonlinear diffusion, in place on host buffers.
#include <vigra/convolution.hxx>
#include <vigra/copyimage.hxx>
#include <vigra/nonlineardiffusion.hxx>
#include <vigra/transformimage.hxx>

#include "filtering/gaussian_passes.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// The sharpening kernel is 3x3 and must fit the image whole.
constexpr int kSharpeningKernel = 3;

// Diffusion needs two pixels in each direction: it takes differences with a
// neighbour and builds a system of at least two rows per line.
constexpr int kDiffusionMinSide = 2;

// Diffusion runs for scale^2 / 2 time units in steps of this length, plus one
// step for the remainder.
constexpr double kDiffusionTimeStep = 5.0;

// The number of whole steps is counted in an int; a scale whose count does
// not fit an int is refused.
bool diffusionStepsFit(double scale) {
    const double total_time = scale * scale / 2.0;
    return total_time / kDiffusionTimeStep < 2147483648.0;
}

// The diffusivity divides by the threshold squared (in float); a square of 0
// (threshold 0, or so small it underflows) or NaN would make every pixel
// with a zero gradient NaN.
bool usableThreshold(float edge_threshold) {
    const float weight = edge_threshold * edge_threshold;
    return weight > 0.0f;
}

bool diffusionAccepts(int width, int height, float edge_threshold, float scale) {
    return width >= kDiffusionMinSide && height >= kDiffusionMinSide &&
           usableThreshold(edge_threshold) && scale > 0.0f && diffusionStepsFit(scale);
}

using Diffusivity = vigra::DiffusivityFunctor<float>;

// One implicit (AOS) diffusion step of `time` from `in` to `out`, with the
// diffusivity taken from the finite-difference gradient of `in`.
template <class In, class InAccessor, class Out, class OutAccessor>
void diffusionStep(In in_ul, In in_lr, InAccessor in, Out out_ul, OutAccessor out,
                   vigra::BasicImage<float>& weights, const Diffusivity& diffusivity, double time) {
    vigra::gradientBasedTransform(in_ul, in_lr, in, weights.upperLeft(), weights.accessor(),
                                  diffusivity);
    vigra::internalNonlinearDiffusionAOSStep(in_ul, in_lr, in, weights.upperLeft(),
                                             weights.accessor(), out_ul, out, time);
}

// VIGRA's diffusion scheme: steps of 5 time units up to scale^2 / 2, then one
// step for the remainder, which writes dest. (vigra::nonlinearDiffusion takes
// the remainder step first.)
void diffuse(const float* src, float* dest, int width, int height, const Diffusivity& diffusivity,
             double scale) {
    const double total_time = scale * scale / 2.0;
    const int steps = int(total_time / kDiffusionTimeStep);
    const double rest_time = total_time - kDiffusionTimeStep * steps;
    vigra::BasicImage<float> current(width, height), next(width, height), weights(width, height);
    vigra::copyImage(srcRange(src, width, height), vigra::destImage(current));
    for (int i = 0; i < steps; ++i) {
        diffusionStep(current.upperLeft(), current.lowerRight(), current.accessor(),
                      next.upperLeft(), next.accessor(), weights, diffusivity, kDiffusionTimeStep);
        current.swap(next);
    }
    const auto target = destIter(dest, width);
    diffusionStep(current.upperLeft(), current.lowerRight(), current.accessor(), target.first,
                  target.second, weights, diffusivity, rest_time);
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_simplesharpening_c(const float* src, float* dest, int width,
                                                  int height, float sharpening_factor) {
    return guarded(IMGOP_FAILED, [&] {
        if (width < kSharpeningKernel || height < kSharpeningKernel)
            return IMGOP_FAILED;
        vigra::simpleSharpening(srcRange(src, width, height), destIter(dest, width),
                                double(sharpening_factor));
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_gaussiansharpening_c(const float* src, float* dest, int width,
                                                    int height, float sharpening_factor,
                                                    float scale) {
    return guarded(IMGOP_FAILED, [&] {
        if (!gaussianFits(scale, 0, width, height))
            return IMGOP_FAILED;
        gaussianSharpened(src, dest, width, height, double(sharpening_factor), double(scale));
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_nonlineardiffusion_c(const float* src, float* dest, int width,
                                                    int height, float edge_threshold, float scale) {
    return guarded(IMGOP_FAILED, [&] {
        if (!diffusionAccepts(width, height, edge_threshold, scale))
            return IMGOP_FAILED;
        diffuse(src, dest, width, height, Diffusivity(edge_threshold), double(scale));
        return IMGOP_OK;
    });
}
