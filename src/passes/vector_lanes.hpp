// The vector operations the filter kernels are written in, one type per
// level: a vector of doubles, its width, and zero, broadcast, load (of
// doubles; of floats, widened), multiply, add, rounded to float and widened
// back, and the two stores (rounded to float; rounded to float and widened
// back); whether the level builds shifted vectors from whole ones
// (shiftsLanes, shifted); and for the float combinations of two passes' outputs, a
// vector of floats with load, multiply, add, square root and store; for the
// resize passes, a tile of floats transposed in registers; for the tensor
// eigenvalues, the rest of float arithmetic (broadcast, subtract, divide,
// magnitude, sign), comparisons giving a lane mask (Mask: a vector of all-ones
// lanes, or at AVX-512 a mask register) with selection by it, square roots of
// doubles, and the widening of a vector of floats into two of doubles and back. Multiply and add stay separate instructions: no fused
// multiply-add, so every product is rounded before it is summed, as in
// VIGRA's scalar loops.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace imgop {

#define IMGOP_LANE_OP(isa) __attribute__((target(isa), always_inline)) static inline

// SSE2, every x86-64 processor: 2 doubles, 16 registers.
struct Sse2Lanes {
    using Vector = __m128d;
    static constexpr int width = 2;
    static constexpr int registers = 16;
    static constexpr bool shiftsLanes = false;
    IMGOP_LANE_OP("sse2") Vector zero() { return _mm_setzero_pd(); }
    IMGOP_LANE_OP("sse2") Vector broadcast(double v) { return _mm_set1_pd(v); }
    IMGOP_LANE_OP("sse2") Vector load(const double* p) { return _mm_loadu_pd(p); }
    IMGOP_LANE_OP("sse2") Vector loadWidened(const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    IMGOP_LANE_OP("sse2") Vector rounded(Vector v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    IMGOP_LANE_OP("sse2") Vector mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
    IMGOP_LANE_OP("sse2") Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
    IMGOP_LANE_OP("sse2") void store(float* out, Vector v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(v));
    }
    IMGOP_LANE_OP("sse2") void store(double* out, Vector v) {
        _mm_storeu_pd(out, _mm_cvtps_pd(_mm_cvtpd_ps(v)));
    }
    using Floats = __m128;
    IMGOP_LANE_OP("sse2") Floats loadFloats(const float* p) { return _mm_loadu_ps(p); }
    IMGOP_LANE_OP("sse2") Floats mul(Floats a, Floats b) { return _mm_mul_ps(a, b); }
    IMGOP_LANE_OP("sse2") Floats add(Floats a, Floats b) { return _mm_add_ps(a, b); }
    IMGOP_LANE_OP("sse2") Floats sqrt(Floats a) { return _mm_sqrt_ps(a); }
    IMGOP_LANE_OP("sse2") void store(float* out, Floats v) { _mm_storeu_ps(out, v); }
    static constexpr int floatWidth = 4;
    using Mask = __m128;
    IMGOP_LANE_OP("sse2") Floats broadcastFloats(float v) { return _mm_set1_ps(v); }
    IMGOP_LANE_OP("sse2") Floats sub(Floats a, Floats b) { return _mm_sub_ps(a, b); }
    IMGOP_LANE_OP("sse2") Floats div(Floats a, Floats b) { return _mm_div_ps(a, b); }
    IMGOP_LANE_OP("sse2") Floats magnitude(Floats a) {
        return _mm_andnot_ps(_mm_set1_ps(-0.0f), a);
    }
    // a with its sign flipped where s has the sign bit set.
    IMGOP_LANE_OP("sse2") Floats flipSign(Floats a, Floats s) {
        return _mm_xor_ps(a, _mm_and_ps(s, _mm_set1_ps(-0.0f)));
    }
    IMGOP_LANE_OP("sse2") Mask less(Floats a, Floats b) { return _mm_cmplt_ps(a, b); }
    IMGOP_LANE_OP("sse2") Mask equal(Floats a, Floats b) { return _mm_cmpeq_ps(a, b); }
    IMGOP_LANE_OP("sse2") Mask signBit(Floats a) {
        return _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(a), 31));
    }
    IMGOP_LANE_OP("sse2") Mask both(Mask a, Mask b) { return _mm_and_ps(a, b); }
    IMGOP_LANE_OP("sse2") Mask either(Mask a, Mask b) { return _mm_or_ps(a, b); }
    IMGOP_LANE_OP("sse2") unsigned laneBits(Mask m) { return unsigned(_mm_movemask_ps(m)); }
    // a where m is set, b elsewhere.
    IMGOP_LANE_OP("sse2") Floats select(Mask m, Floats a, Floats b) {
        return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
    }
    IMGOP_LANE_OP("sse2") Vector sqrt(Vector a) { return _mm_sqrt_pd(a); }
    IMGOP_LANE_OP("sse2") Vector widenedLow(Floats a) { return _mm_cvtps_pd(a); }
    IMGOP_LANE_OP("sse2") Vector widenedHigh(Floats a) { return _mm_cvtps_pd(_mm_movehl_ps(a, a)); }
    IMGOP_LANE_OP("sse2") Floats narrowed(Vector low, Vector high) {
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    }
    // A 4 x 4 tile of floats (row strides is, os) transposed in registers.
    static constexpr int transposedTile = 4;
    IMGOP_LANE_OP("sse2")
    void transposeTile(const float* in, std::ptrdiff_t is, float* out, std::ptrdiff_t os) {
        __m128 r0 = _mm_loadu_ps(in), r1 = _mm_loadu_ps(in + is), r2 = _mm_loadu_ps(in + 2 * is),
               r3 = _mm_loadu_ps(in + 3 * is);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(out, r0);
        _mm_storeu_ps(out + os, r1);
        _mm_storeu_ps(out + 2 * os, r2);
        _mm_storeu_ps(out + 3 * os, r3);
    }
    // For the labelling: the floats of a vector, the bits of the lanes
    // where a == b as floats (a NaN equals nothing), a label (unsigned bits in
    // the floats' place) in every lane of a store, and the labels of the lanes replaced
    // by float(finals[label]).
    static constexpr int floatLanes = 4;
    IMGOP_LANE_OP("sse2") unsigned equalBits(Floats a, Floats b) {
        return unsigned(_mm_movemask_ps(_mm_cmpeq_ps(a, b)));
    }
    IMGOP_LANE_OP("sse2") void storeLabels(std::uint32_t* out, std::uint32_t label) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi32(int(label)));
    }
    IMGOP_LANE_OP("sse2") void relabel(float* io, const std::uint32_t* finals) {
        alignas(16) std::uint32_t labels[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(labels),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(io)));
        for (int k = 0; k < 4; ++k)
            io[k] = float(finals[labels[k]]);
    }
};

// AVX2: 4 doubles, 16 registers.
struct Avx2Lanes {
    using Vector = __m256d;
    static constexpr int width = 4;
    static constexpr int registers = 16;
    static constexpr bool shiftsLanes = false;
    IMGOP_LANE_OP("avx2") Vector zero() { return _mm256_setzero_pd(); }
    IMGOP_LANE_OP("avx2") Vector broadcast(double v) { return _mm256_set1_pd(v); }
    IMGOP_LANE_OP("avx2") Vector load(const double* p) { return _mm256_loadu_pd(p); }
    IMGOP_LANE_OP("avx2") Vector loadWidened(const float* p) {
        return _mm256_cvtps_pd(_mm_loadu_ps(p));
    }
    IMGOP_LANE_OP("avx2") Vector rounded(Vector v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    IMGOP_LANE_OP("avx2") Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
    IMGOP_LANE_OP("avx2") Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    IMGOP_LANE_OP("avx2") void store(float* out, Vector v) {
        _mm_storeu_ps(out, _mm256_cvtpd_ps(v));
    }
    IMGOP_LANE_OP("avx2") void store(double* out, Vector v) {
        _mm256_storeu_pd(out, _mm256_cvtps_pd(_mm256_cvtpd_ps(v)));
    }
    using Floats = __m256;
    IMGOP_LANE_OP("avx2") Floats loadFloats(const float* p) { return _mm256_loadu_ps(p); }
    IMGOP_LANE_OP("avx2") Floats mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
    IMGOP_LANE_OP("avx2") Floats add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
    IMGOP_LANE_OP("avx2") Floats sqrt(Floats a) { return _mm256_sqrt_ps(a); }
    IMGOP_LANE_OP("avx2") void store(float* out, Floats v) { _mm256_storeu_ps(out, v); }
    static constexpr int floatWidth = 8;
    using Mask = __m256;
    IMGOP_LANE_OP("avx2") Floats broadcastFloats(float v) { return _mm256_set1_ps(v); }
    IMGOP_LANE_OP("avx2") Floats sub(Floats a, Floats b) { return _mm256_sub_ps(a, b); }
    IMGOP_LANE_OP("avx2") Floats div(Floats a, Floats b) { return _mm256_div_ps(a, b); }
    IMGOP_LANE_OP("avx2") Floats magnitude(Floats a) {
        return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a);
    }
    IMGOP_LANE_OP("avx2") Floats flipSign(Floats a, Floats s) {
        return _mm256_xor_ps(a, _mm256_and_ps(s, _mm256_set1_ps(-0.0f)));
    }
    IMGOP_LANE_OP("avx2") Mask less(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    IMGOP_LANE_OP("avx2") Mask equal(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    IMGOP_LANE_OP("avx2") Mask signBit(Floats a) {
        return _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(a), 31));
    }
    IMGOP_LANE_OP("avx2") Mask both(Mask a, Mask b) { return _mm256_and_ps(a, b); }
    IMGOP_LANE_OP("avx2") Mask either(Mask a, Mask b) { return _mm256_or_ps(a, b); }
    IMGOP_LANE_OP("avx2") unsigned laneBits(Mask m) { return unsigned(_mm256_movemask_ps(m)); }
    IMGOP_LANE_OP("avx2") Floats select(Mask m, Floats a, Floats b) {
        return _mm256_blendv_ps(b, a, m);
    }
    IMGOP_LANE_OP("avx2") Vector sqrt(Vector a) { return _mm256_sqrt_pd(a); }
    IMGOP_LANE_OP("avx2") Vector widenedLow(Floats a) {
        return _mm256_cvtps_pd(_mm256_castps256_ps128(a));
    }
    IMGOP_LANE_OP("avx2") Vector widenedHigh(Floats a) {
        return _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    }
    IMGOP_LANE_OP("avx2") Floats narrowed(Vector low, Vector high) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)),
                                    _mm256_cvtpd_ps(high), 1);
    }
    // An 8 x 8 tile of floats (row strides is, os) transposed in registers.
    static constexpr int transposedTile = 8;
    IMGOP_LANE_OP("avx2")
    void transposeTile(const float* in, std::ptrdiff_t is, float* out, std::ptrdiff_t os) {
        __m256 r[8], t[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm256_loadu_ps(in + k * is);
        for (int k = 0; k < 8; k += 2) {
            t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
            t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
        }
        for (int k = 0; k < 8; k += 4) {
            r[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
            r[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
            r[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
            r[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        for (int k = 0; k < 4; ++k) {
            _mm256_storeu_ps(out + k * os, _mm256_permute2f128_ps(r[k], r[k + 4], 0x20));
            _mm256_storeu_ps(out + (k + 4) * os, _mm256_permute2f128_ps(r[k], r[k + 4], 0x31));
        }
    }
    // The labelling's operations, as Sse2Lanes has them.
    static constexpr int floatLanes = 8;
    IMGOP_LANE_OP("avx2") unsigned equalBits(Floats a, Floats b) {
        return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_EQ_OQ)));
    }
    IMGOP_LANE_OP("avx2") void storeLabels(std::uint32_t* out, std::uint32_t label) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_set1_epi32(int(label)));
    }
    IMGOP_LANE_OP("avx2") void relabel(float* io, const std::uint32_t* finals) {
        const __m256i labels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(io));
        const __m256i numbers =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(finals), labels, 4);
        _mm256_storeu_ps(io, _mm256_cvtepi32_ps(numbers));
    }
};

// AVX-512F: 8 doubles, 32 registers. (The all-lanes masked conversions,
// square root and shift: GCC 12's unmasked ones start from an undefined register that
// -Wmaybe-uninitialized reports.)
struct Avx512Lanes {
    using Vector = __m512d;
    static constexpr int width = 8;
    static constexpr int registers = 32;
    static constexpr __mmask8 all = 0xFF;
    // Lanes s.. of lo followed by lanes ..s-1 of hi (valignq): the vector
    // that starts s doubles into lo, without a load across cache lines.
    static constexpr bool shiftsLanes = true;
    template <int s>
    IMGOP_LANE_OP("avx512f")
    Vector shifted(Vector lo, Vector hi) {
        return _mm512_castsi512_pd(
            _mm512_maskz_alignr_epi64(all, _mm512_castpd_si512(hi), _mm512_castpd_si512(lo), s));
    }
    IMGOP_LANE_OP("avx512f") Vector zero() { return _mm512_setzero_pd(); }
    IMGOP_LANE_OP("avx512f") Vector broadcast(double v) { return _mm512_set1_pd(v); }
    IMGOP_LANE_OP("avx512f") Vector load(const double* p) { return _mm512_loadu_pd(p); }
    IMGOP_LANE_OP("avx512f") Vector loadWidened(const float* p) {
        return _mm512_maskz_cvtps_pd(all, _mm256_loadu_ps(p));
    }
    IMGOP_LANE_OP("avx512f") Vector rounded(Vector v) {
        return _mm512_maskz_cvtps_pd(all, _mm512_maskz_cvtpd_ps(all, v));
    }
    IMGOP_LANE_OP("avx512f") Vector mul(Vector a, Vector b) { return _mm512_mul_pd(a, b); }
    IMGOP_LANE_OP("avx512f") Vector add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
    IMGOP_LANE_OP("avx512f") void store(float* out, Vector v) {
        _mm256_storeu_ps(out, _mm512_maskz_cvtpd_ps(all, v));
    }
    IMGOP_LANE_OP("avx512f") void store(double* out, Vector v) {
        _mm512_storeu_pd(out, _mm512_maskz_cvtps_pd(all, _mm512_maskz_cvtpd_ps(all, v)));
    }
    using Floats = __m512;
    IMGOP_LANE_OP("avx512f") Floats loadFloats(const float* p) { return _mm512_loadu_ps(p); }
    IMGOP_LANE_OP("avx512f") Floats mul(Floats a, Floats b) { return _mm512_mul_ps(a, b); }
    IMGOP_LANE_OP("avx512f") Floats add(Floats a, Floats b) { return _mm512_add_ps(a, b); }
    IMGOP_LANE_OP("avx512f") Floats sqrt(Floats a) { return _mm512_maskz_sqrt_ps(0xFFFF, a); }
    IMGOP_LANE_OP("avx512f") void store(float* out, Floats v) { _mm512_storeu_ps(out, v); }
    static constexpr int floatWidth = 16;
    using Mask = __mmask16;
    IMGOP_LANE_OP("avx512f") Floats broadcastFloats(float v) { return _mm512_set1_ps(v); }
    IMGOP_LANE_OP("avx512f") Floats sub(Floats a, Floats b) { return _mm512_sub_ps(a, b); }
    IMGOP_LANE_OP("avx512f") Floats div(Floats a, Floats b) { return _mm512_div_ps(a, b); }
    IMGOP_LANE_OP("avx512f") Floats magnitude(Floats a) {
        return _mm512_castsi512_ps(
            _mm512_and_epi32(_mm512_castps_si512(a), _mm512_set1_epi32(0x7fffffff)));
    }
    IMGOP_LANE_OP("avx512f") Floats flipSign(Floats a, Floats s) {
        const __m512i sign = _mm512_and_epi32(_mm512_castps_si512(s), _mm512_set1_epi32(INT32_MIN));
        return _mm512_castsi512_ps(_mm512_xor_epi32(_mm512_castps_si512(a), sign));
    }
    IMGOP_LANE_OP("avx512f") Mask less(Floats a, Floats b) {
        return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
    }
    IMGOP_LANE_OP("avx512f") Mask equal(Floats a, Floats b) {
        return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ);
    }
    IMGOP_LANE_OP("avx512f") Mask signBit(Floats a) {
        return _mm512_cmplt_epi32_mask(_mm512_castps_si512(a), _mm512_setzero_si512());
    }
    IMGOP_LANE_OP("avx512f") Mask both(Mask a, Mask b) { return Mask(a & b); }
    IMGOP_LANE_OP("avx512f") Mask either(Mask a, Mask b) { return Mask(a | b); }
    IMGOP_LANE_OP("avx512f") unsigned laneBits(Mask m) { return m; }
    IMGOP_LANE_OP("avx512f") Floats select(Mask m, Floats a, Floats b) {
        return _mm512_mask_blend_ps(m, b, a);
    }
    IMGOP_LANE_OP("avx512f") Vector sqrt(Vector a) { return _mm512_maskz_sqrt_pd(all, a); }
    IMGOP_LANE_OP("avx512f") Vector widenedLow(Floats a) {
        return _mm512_maskz_cvtps_pd(
            all, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(all, _mm512_castps_pd(a), 0)));
    }
    IMGOP_LANE_OP("avx512f") Vector widenedHigh(Floats a) {
        return _mm512_maskz_cvtps_pd(
            all, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(all, _mm512_castps_pd(a), 1)));
    }
    IMGOP_LANE_OP("avx512f") Floats narrowed(Vector low, Vector high) {
        const __m512d wide =
            _mm512_castpd256_pd512(_mm256_castps_pd(_mm512_maskz_cvtpd_ps(all, low)));
        return _mm512_castpd_ps(_mm512_maskz_insertf64x4(
            all, wide, _mm256_castps_pd(_mm512_maskz_cvtpd_ps(all, high)), 1));
    }
    // AVX2's 8 x 8 tile (a 16 x 16 one would not pay at the passes' blocks).
    static constexpr int transposedTile = Avx2Lanes::transposedTile;
    IMGOP_LANE_OP("avx512f")
    void transposeTile(const float* in, std::ptrdiff_t is, float* out, std::ptrdiff_t os) {
        Avx2Lanes::transposeTile(in, is, out, os);
    }
    // The labelling's operations, as Sse2Lanes has them.
    static constexpr int floatLanes = 16;
    IMGOP_LANE_OP("avx512f") unsigned equalBits(Floats a, Floats b) {
        return unsigned(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ));
    }
    IMGOP_LANE_OP("avx512f") void storeLabels(std::uint32_t* out, std::uint32_t label) {
        _mm512_storeu_si512(out, _mm512_set1_epi32(int(label)));
    }
    IMGOP_LANE_OP("avx512f") void relabel(float* io, const std::uint32_t* finals) {
        const __m512i labels = _mm512_loadu_si512(io);
        const __m512i numbers =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, labels, finals, 4);
        _mm512_storeu_ps(io, _mm512_maskz_cvtepi32_ps(0xFFFF, numbers));
    }
};

#undef IMGOP_LANE_OP

}  // namespace imgop
