// Output rows written past the caches, sixteen floats at a time.
#include "passes/streamed_rows.hpp"

#include <immintrin.h>

namespace imgop {
namespace {

// Sixteen floats (a cache line when aligned) at to, streamed.
void streamed16(const float* from, float* to) {
    for (int k = 0; k < 16; k += 4)
        _mm_stream_ps(to + k, _mm_loadu_ps(from + k));
}

void streamed16(const std::uint8_t* from, float* to) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    _mm_stream_ps(to, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    _mm_stream_ps(to + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    _mm_stream_ps(to + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    _mm_stream_ps(to + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
}

// The scalar ends: up to the first 16-byte boundary of `to`, and after the
// last whole group.
template <class From>
void streamed(const From* from, std::size_t n, float* to) {
    std::size_t c = 0;
    for (; c < n && (reinterpret_cast<std::uintptr_t>(to + c) & 15) != 0; ++c)
        to[c] = float(from[c]);
    for (; c + 16 <= n; c += 16)
        streamed16(from + c, to + c);
    for (; c < n; ++c)
        to[c] = float(from[c]);
}

}  // namespace

void streamedRow(const float* from, std::size_t n, float* to) { streamed(from, n, to); }

void streamedRow(const std::uint8_t* from, std::size_t n, float* to) { streamed(from, n, to); }

void streamedRowsDone() { _mm_sfence(); }

}  // namespace imgop
