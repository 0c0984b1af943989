// The processor's vector level, determined once.
#include "passes/simd_level.hpp"

namespace imgop {
namespace {

// __builtin_cpu_supports also checks that the operating system saves the
// wider registers (XGETBV), so an AVX-512 processor under a kernel that keeps
// only the AVX state reports AVX2.
SimdLevel askedOfProcessor() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return SimdLevel::avx512;
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::avx2;
    return SimdLevel::sse2;
}

}  // namespace

SimdLevel processorSimdLevel() {
    static const SimdLevel level = askedOfProcessor();
    return level;
}

bool processorHas(SimdLevel level) { return int(level) <= int(processorSimdLevel()); }

const char* simdLevelName(SimdLevel level) {
    switch (level) {
    case SimdLevel::avx512:
        return "avx512";
    case SimdLevel::avx2:
        return "avx2";
    case SimdLevel::sse2:
        break;
    }
    return "sse2";
}

}  // namespace imgop
