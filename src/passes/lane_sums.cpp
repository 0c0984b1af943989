// The lane sums at each vector level: one body (passes/lane_kernels.hpp)
// compiled per level, written with the level's intrinsics so that the order
// of the operations is the one stated, not the compiler's.
#include "passes/lane_sums.hpp"

#include <cmath>

namespace imgop {
namespace {

// One level's kernels.
struct LaneKernels {
    void (*sums)(const double* const* lines, const double* taps, int count, int n, float* out);
    void (*rowSums)(const double* line, const double* taps, int count, int n, double* out);
    void (*rows)(const double* const* lines, const double* taps, int count, int shift, int rows,
                 int n, float* const* outs);
    void (*magnitudes)(const float* a, const float* b, int n, float* out);
    void (*products)(const float* a, const float* b, int n, float* out);
    void (*widened)(const float* in, int n, double* out);
};

}  // namespace
}  // namespace imgop

#define IMGOP_LEVEL_BODY "passes/lane_kernels.hpp"
#include "passes/each_level.hpp"

namespace imgop {
namespace {

const LaneKernels& kernelsAt(SimdLevel level) { return atLevel(level, IMGOP_PER_LEVEL(kernels)); }

}  // namespace

void laneSums(SimdLevel level, const double* const* lines, const double* taps, int count, int n,
              float* out) {
    kernelsAt(level).sums(lines, taps, count, n, out);
}

void laneSumRows(SimdLevel level, const double* const* lines, const double* taps, int count,
                 int shift, int rows, int n, float* const* outs) {
    kernelsAt(level).rows(lines, taps, count, shift, rows, n, outs);
}

void laneRowSums(SimdLevel level, const double* line, const double* taps, int count, int n,
                 double* out) {
    kernelsAt(level).rowSums(line, taps, count, n, out);
}

void laneMagnitudes(SimdLevel level, const float* a, const float* b, int n, float* out) {
    kernelsAt(level).magnitudes(a, b, n, out);
}

void laneProducts(SimdLevel level, const float* a, const float* b, int n, float* out) {
    kernelsAt(level).products(a, b, n, out);
}

void laneWidened(SimdLevel level, const float* in, int n, double* out) {
    kernelsAt(level).widened(in, n, out);
}

}  // namespace imgop
