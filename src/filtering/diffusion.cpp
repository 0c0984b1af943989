// Edge-preserving nonlinear diffusion: imgop_nonlineardiffusion_c, which is
// vigra::nonlinearDiffusion itself behind the checks VIGRA lacks.
#include <vigra/nonlineardiffusion.hxx>

#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// Diffusion needs two pixels in each direction: it takes differences with a
// neighbour and builds a system of at least two rows per line.
constexpr int kDiffusionMinSide = 2;

// vigra::nonlinearDiffusion runs for scale^2 / 2 time units: one step for the
// remainder, then steps of this length.
constexpr double kDiffusionTimeStep = 5.0;

// It counts the whole steps in an int; a scale whose count does not fit an
// int is refused.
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
    return width >= kDiffusionMinSide && height >= kDiffusionMinSide && hasPixels(width, height) &&
           usableThreshold(edge_threshold) && scale > 0.0f && diffusionStepsFit(scale);
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_nonlineardiffusion_c(const float* src, float* dest, int width,
                                                    int height, float edge_threshold, float scale) {
    if (!diffusionAccepts(width, height, edge_threshold, scale))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        // VIGRA writes dest only after its last step, from its own temporaries.
        vigra::nonlinearDiffusion(srcRange(src, width, height), destIter(dest, width),
                                  vigra::DiffusivityFunctor<float>(edge_threshold), double(scale));
        return IMGOP_OK;
    });
}
