// One kernel per vector level, written with intrinsics so that the order of
// the operations is the one stated, not the compiler's: for each block of
// outputs, the accumulators start at 0 and take tap after tap; a multiply
// and then an add, lane by lane, the same two roundings as the scalar
// `sum += tap * sample` VIGRA compiles. Outputs past the last whole vector
// use that scalar loop itself.
#include "passes/lane_sums.hpp"

#include <immintrin.h>

namespace imgop {
namespace {

inline void put(float* out, double sum) { *out = float(sum); }
inline void put(double* out, double sum) { *out = double(float(sum)); }

template <class Out>
void scalarSums(const double* const* lines, const double* taps, int count, int begin, int n,
                Out* out) {
    for (int c = begin; c < n; ++c) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += taps[j] * lines[j][c];
        put(out + c, sum);
    }
}

// ---- SSE2: 2 lanes ----

inline void store(float* out, __m128d sum) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(sum));
}
inline void store(double* out, __m128d sum) { _mm_storeu_pd(out, _mm_cvtps_pd(_mm_cvtpd_ps(sum))); }

// Outputs [begin, ...) in blocks of K vectors; returns the first output left.
template <int K, class Out>
int blocks128(const double* const* lines, const double* taps, int count, int begin, int n,
              Out* out) {
    int c = begin;
    for (; c + 2 * K <= n; c += 2 * K) {
        __m128d sum[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            sum[k] = _mm_setzero_pd();
        for (int j = 0; j < count; ++j) {
            const __m128d tap = _mm_set1_pd(taps[j]);
            const double* line = lines[j] + c;
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                sum[k] = _mm_add_pd(sum[k], _mm_mul_pd(tap, _mm_loadu_pd(line + 2 * k)));
        }
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            store(out + c + 2 * k, sum[k]);
    }
    return c;
}

template <class Out>
void sums128(const double* const* lines, const double* taps, int count, int n, Out* out) {
    int c = blocks128<6>(lines, taps, count, 0, n, out);
    c = blocks128<1>(lines, taps, count, c, n, out);
    scalarSums(lines, taps, count, c, n, out);
}

// ---- AVX2: 4 lanes ----

__attribute__((target("avx2"))) inline void store(float* out, __m256d sum) {
    _mm_storeu_ps(out, _mm256_cvtpd_ps(sum));
}
__attribute__((target("avx2"))) inline void store(double* out, __m256d sum) {
    _mm256_storeu_pd(out, _mm256_cvtps_pd(_mm256_cvtpd_ps(sum)));
}

template <int K, class Out>
__attribute__((target("avx2"))) int blocks256(const double* const* lines, const double* taps,
                                              int count, int begin, int n, Out* out) {
    int c = begin;
    for (; c + 4 * K <= n; c += 4 * K) {
        __m256d sum[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            sum[k] = _mm256_setzero_pd();
        for (int j = 0; j < count; ++j) {
            const __m256d tap = _mm256_set1_pd(taps[j]);
            const double* line = lines[j] + c;
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                sum[k] = _mm256_add_pd(sum[k], _mm256_mul_pd(tap, _mm256_loadu_pd(line + 4 * k)));
        }
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            store(out + c + 4 * k, sum[k]);
    }
    return c;
}

template <class Out>
__attribute__((target("avx2"))) void sums256(const double* const* lines, const double* taps,
                                             int count, int n, Out* out) {
    int c = blocks256<6>(lines, taps, count, 0, n, out);
    c = blocks256<1>(lines, taps, count, c, n, out);
    scalarSums(lines, taps, count, c, n, out);
}

// ---- AVX-512F: 8 lanes ----
// (The all-lanes masked conversions: GCC 12's unmasked ones start from an
// undefined register that -Wmaybe-uninitialized reports.)

constexpr __mmask8 kAllLanes = 0xFF;

__attribute__((target("avx512f"))) inline void store(float* out, __m512d sum) {
    _mm256_storeu_ps(out, _mm512_maskz_cvtpd_ps(kAllLanes, sum));
}
__attribute__((target("avx512f"))) inline void store(double* out, __m512d sum) {
    _mm512_storeu_pd(out, _mm512_maskz_cvtps_pd(kAllLanes, _mm512_maskz_cvtpd_ps(kAllLanes, sum)));
}

template <int K, class Out>
__attribute__((target("avx512f"))) int blocks512(const double* const* lines, const double* taps,
                                                 int count, int begin, int n, Out* out) {
    int c = begin;
    for (; c + 8 * K <= n; c += 8 * K) {
        __m512d sum[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            sum[k] = _mm512_setzero_pd();
        for (int j = 0; j < count; ++j) {
            const __m512d tap = _mm512_set1_pd(taps[j]);
            const double* line = lines[j] + c;
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                sum[k] = _mm512_add_pd(sum[k], _mm512_mul_pd(tap, _mm512_loadu_pd(line + 8 * k)));
        }
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            store(out + c + 8 * k, sum[k]);
    }
    return c;
}

template <class Out>
__attribute__((target("avx512f"))) void sums512(const double* const* lines, const double* taps,
                                                int count, int n, Out* out) {
    int c = blocks512<8>(lines, taps, count, 0, n, out);
    c = blocks512<1>(lines, taps, count, c, n, out);
    scalarSums(lines, taps, count, c, n, out);
}

// Two output rows at once: out0 sums taps[j] * lines[j], out1 sums taps[j] *
// lines[j + shift] (count + shift lines), each in ascending j; every line
// loaded once serves both rows.
__attribute__((target("avx2"))) void pairs256(const double* const* lines, const double* taps,
                                              int count, int shift, int n, float* out0,
                                              float* out1) {
    constexpr int K = 3;
    int c = 0;
    for (; c + 4 * K <= n; c += 4 * K) {
        __m256d sum0[K], sum1[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            sum0[k] = sum1[k] = _mm256_setzero_pd();
        for (int i = 0; i < count + shift; ++i) {
            const double* line = lines[i] + c;
            __m256d v[K];
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                v[k] = _mm256_loadu_pd(line + 4 * k);
            if (i < count) {
                const __m256d tap = _mm256_set1_pd(taps[i]);
#pragma GCC unroll 8
                for (int k = 0; k < K; ++k)
                    sum0[k] = _mm256_add_pd(sum0[k], _mm256_mul_pd(tap, v[k]));
            }
            if (i >= shift) {
                const __m256d tap = _mm256_set1_pd(taps[i - shift]);
#pragma GCC unroll 8
                for (int k = 0; k < K; ++k)
                    sum1[k] = _mm256_add_pd(sum1[k], _mm256_mul_pd(tap, v[k]));
            }
        }
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            store(out0 + c + 4 * k, sum0[k]);
            store(out1 + c + 4 * k, sum1[k]);
        }
    }
    const int done = c;
    c = blocks256<1>(lines, taps, count, done, n, out0);
    scalarSums(lines, taps, count, c, n, out0);
    c = blocks256<1>(lines + shift, taps, count, done, n, out1);
    scalarSums(lines + shift, taps, count, c, n, out1);
}

__attribute__((target("avx512f"))) void pairs512(const double* const* lines, const double* taps,
                                                 int count, int shift, int n, float* out0,
                                                 float* out1) {
    constexpr int K = 4;
    int c = 0;
    for (; c + 8 * K <= n; c += 8 * K) {
        __m512d sum0[K], sum1[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            sum0[k] = sum1[k] = _mm512_setzero_pd();
        for (int i = 0; i < count + shift; ++i) {
            const double* line = lines[i] + c;
            __m512d v[K];
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                v[k] = _mm512_loadu_pd(line + 8 * k);
            if (i < count) {
                const __m512d tap = _mm512_set1_pd(taps[i]);
#pragma GCC unroll 8
                for (int k = 0; k < K; ++k)
                    sum0[k] = _mm512_add_pd(sum0[k], _mm512_mul_pd(tap, v[k]));
            }
            if (i >= shift) {
                const __m512d tap = _mm512_set1_pd(taps[i - shift]);
#pragma GCC unroll 8
                for (int k = 0; k < K; ++k)
                    sum1[k] = _mm512_add_pd(sum1[k], _mm512_mul_pd(tap, v[k]));
            }
        }
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            store(out0 + c + 8 * k, sum0[k]);
            store(out1 + c + 8 * k, sum1[k]);
        }
    }
    const int done = c;
    c = blocks512<1>(lines, taps, count, done, n, out0);
    scalarSums(lines, taps, count, c, n, out0);
    c = blocks512<1>(lines + shift, taps, count, done, n, out1);
    scalarSums(lines + shift, taps, count, c, n, out1);
}

template <class Out>
void dispatched(SimdLevel level, const double* const* lines, const double* taps, int count, int n,
                Out* out) {
    switch (level) {
    case SimdLevel::avx512:
        sums512(lines, taps, count, n, out);
        return;
    case SimdLevel::avx2:
        sums256(lines, taps, count, n, out);
        return;
    case SimdLevel::sse2:
        break;
    }
    sums128(lines, taps, count, n, out);
}

}  // namespace

void laneSums(SimdLevel level, const double* const* lines, const double* taps, int count, int n,
              float* out) {
    dispatched(level, lines, taps, count, n, out);
}

void laneSumPairs(SimdLevel level, const double* const* lines, const double* taps, int count,
                  int shift, int n, float* out0, float* out1) {
    switch (level) {
    case SimdLevel::avx512:
        pairs512(lines, taps, count, shift, n, out0, out1);
        return;
    case SimdLevel::avx2:
        pairs256(lines, taps, count, shift, n, out0, out1);
        return;
    case SimdLevel::sse2:
        break;
    }
    sums128(lines, taps, count, n, out0);
    sums128(lines + shift, taps, count, n, out1);
}

void laneSumsRounded(SimdLevel level, const double* const* lines, const double* taps, int count,
                     int n, double* out) {
    dispatched(level, lines, taps, count, n, out);
}

}  // namespace imgop
