// The inner loop of every filter pass: n outputs side by side, one per vector
// lane, each the sum over taps j of taps[j] * lines[j][c] accumulated in
// double from 0 in ascending j (multiply, then add: never fused), then
// rounded once to float. Every level gives the same bits; the library builds
// with -ffp-contract=off so no compiler turns the products and sums into
// fused multiply-adds.
#pragma once

#include "passes/simd_level.hpp"

namespace imgop {

// out[c] = float(sum_j taps[j] * lines[j][c]) for c < n.
void laneSums(SimdLevel level, const double* const* lines, const double* taps, int count, int n,
              float* out);

// The most output rows laneSumRows computes at once.
constexpr int kLaneRows = 4;

// `rows` (1 to kLaneRows) rows of outputs from count + (rows - 1) * shift
// lines: outs[r][c] as laneSums gives it for lines[r * shift .. r * shift +
// count - 1] (consecutive output rows, when each row's lines follow the
// previous row's by shift). Each line is read once for all the rows.
void laneSumRows(SimdLevel level, const double* const* lines, const double* taps, int count,
                 int shift, int rows, int n, float* const* outs);

// The row pass: out[c] = the sum over j of taps[j] * line[c + j] as
// laneSums gives it (the lines being line, line + 1, ...), rounded to float
// and stored widened back to double (a float temporary between two passes,
// kept in the form the next pass reads), except that a sum of zero
// products may be -0 where VIGRA's is +0: a column pass (laneSumRows) of
// these rows gives VIGRA's bits all the same. line holds n + count - 1 samples
// and kLinePadding more, which are read but never change a result; a line
// aligned to 64 bytes reads fastest.
constexpr int kLinePadding = 8;
void laneRowSums(SimdLevel level, const double* line, const double* taps, int count, int n,
                 double* out);

// out[c] = sqrt(a[c] * a[c] + b[c] * b[c]) in float arithmetic, as
// vigra::MagnitudeFunctor<float> gives it, for c < n.
void laneMagnitudes(SimdLevel level, const float* a, const float* b, int n, float* out);

// out[c] = a[c] * b[c] in float arithmetic for c < n.
void laneProducts(SimdLevel level, const float* a, const float* b, int n, float* out);

// out[i] = double(in[i]) for i < n: source samples widened for the passes.
void laneWidened(SimdLevel level, const float* in, int n, double* out);

}  // namespace imgop
