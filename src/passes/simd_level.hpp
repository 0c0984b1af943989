// The vector instruction sets the filter passes and the disc filter have
// loops for, the one this processor runs, and its L2 cache size (the width
// of the passes' strips).
#pragma once

namespace imgop {

// In increasing width: SSE2 (every x86-64 processor, 2 doubles or 16 bytes
// per register), AVX2 (4 or 32) and AVX-512 (8 or 64): AVX-512F with
// AVX-512BW, the byte instructions; a processor with F alone runs AVX2.
enum class SimdLevel { sse2 = 0, avx2 = 1, avx512 = 2 };

// The widest level the processor and the operating system support. Asked of
// the processor once per process (a function-local static, initialised under
// the C++ runtime's one-time initialisation) and never changed after.
SimdLevel processorSimdLevel();

// The L2 cache of one core in bytes, asked once with the level: the
// processor's report within [kLeastL2Bytes, kMostL2Bytes], or
// kFallbackL2Bytes when it reports none.
constexpr long kLeastL2Bytes = 128L << 10, kMostL2Bytes = 8L << 20, kFallbackL2Bytes = 512L << 10;
long processorL2Bytes();

// Whether the processor runs `level`.
bool processorHas(SimdLevel level);

// "sse2", "avx2" or "avx512".
const char* simdLevelName(SimdLevel level);

// The one of three per-level definitions that belongs to `level` (the order
// of IMGOP_PER_LEVEL, passes/each_level.hpp).
template <class T>
const T& atLevel(SimdLevel level, const T& sse2, const T& avx2, const T& avx512) {
    switch (level) {
    case SimdLevel::avx512:
        return avx512;
    case SimdLevel::avx2:
        return avx2;
    case SimdLevel::sse2:
        break;
    }
    return sse2;
}

}  // namespace imgop
