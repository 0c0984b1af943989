// The processor's vector level and L2 cache size, determined once.
#include "passes/simd_level.hpp"

#include <unistd.h>

#include <algorithm>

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

// glibc reads the size from the processor (CPUID) at startup; a processor
// that does not report it gets 512 KiB, and a report outside 128 KiB to 8 MiB
// is taken as that bound.
long l2OfProcessor() {
    const long reported = sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (reported <= 0)
        return kFallbackL2Bytes;
    return std::clamp(reported, kLeastL2Bytes, kMostL2Bytes);
}

struct Processor {
    SimdLevel level;
    long l2_bytes;
};

// Asked once, under the C++ runtime's one-time initialisation.
const Processor& processor() {
    static const Processor asked = {askedOfProcessor(), l2OfProcessor()};
    return asked;
}

}  // namespace

SimdLevel processorSimdLevel() { return processor().level; }

long processorL2Bytes() { return processor().l2_bytes; }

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
