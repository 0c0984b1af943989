// Compiles one kernel body once per vector level. A source file defines
// IMGOP_LEVEL_BODY as the name of its body file, then includes this file:
// the body is included once per level (passes/one_level.hpp), each time
// inside that level's target region (every function it defines is compiled
// for the level) and namespace, simd_sse2, simd_avx2 or simd_avx512
// (internal to the source file), with `Lanes` naming the level's vector
// operations (passes/vector_lanes.hpp). IMGOP_PER_LEVEL(name) lists a body's
// definition `name` at each level, in the order atLevel
// (passes/simd_level.hpp) takes them. A new level is a block below, a type
// in vector_lanes.hpp and a value of SimdLevel.
//
// No include guard: the body files have none either. They include no
// headers themselves (a header included inside a target region would be
// compiled for that level).
#include "passes/simd_level.hpp"
#include "passes/vector_lanes.hpp"

#ifndef IMGOP_LEVEL_BODY
#error "define IMGOP_LEVEL_BODY as the kernel body to compile at each level"
#endif

// SSE2 is every x86-64 processor's, the build's own target.
#define IMGOP_LEVEL_NAMESPACE simd_sse2
#define IMGOP_LEVEL_LANES Sse2Lanes
#include "passes/one_level.hpp"

#define IMGOP_LEVEL_NAMESPACE simd_avx2
#define IMGOP_LEVEL_LANES Avx2Lanes
#define IMGOP_LEVEL_TARGET "avx2"
#include "passes/one_level.hpp"

// AVX-512 with the byte instructions (AVX-512BW), as the level is defined.
#define IMGOP_LEVEL_NAMESPACE simd_avx512
#define IMGOP_LEVEL_LANES Avx512Lanes
#define IMGOP_LEVEL_TARGET "avx512f,avx512bw"
#include "passes/one_level.hpp"

#undef IMGOP_LEVEL_BODY

#ifndef IMGOP_PER_LEVEL
#define IMGOP_PER_LEVEL(name) simd_sse2::name, simd_avx2::name, simd_avx512::name
#endif
