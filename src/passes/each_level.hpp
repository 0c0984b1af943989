// Compiles one kernel body once per vector level. A source file defines
// IMGOP_LEVEL_BODY as the name of its body file, then includes this file:
// the body is included three times, each inside its level's target region
// (every function it defines is compiled for that level) and namespace,
// simd_sse2, simd_avx2 or simd_avx512 (internal to the source file), with
// `Lanes` naming the level's vector operations (passes/vector_lanes.hpp).
// IMGOP_PER_LEVEL(name) lists a body's definition `name` at each level, in
// the order atLevel (passes/simd_level.hpp) takes them.
//
// No include guard: the body files have none either. They include no
// headers themselves (a header included inside a target region would be
// compiled for that level).
#include "passes/simd_level.hpp"
#include "passes/vector_lanes.hpp"

#ifndef IMGOP_LEVEL_BODY
#error "define IMGOP_LEVEL_BODY as the kernel body to compile at each level"
#endif

namespace imgop {
namespace {
namespace simd_sse2 {
using Lanes = Sse2Lanes;
#include IMGOP_LEVEL_BODY
}  // namespace simd_sse2
}  // namespace
}  // namespace imgop

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace imgop {
namespace {
namespace simd_avx2 {
using Lanes = Avx2Lanes;
#include IMGOP_LEVEL_BODY  // NOLINT(readability-duplicate-include): once per level
}  // namespace simd_avx2
}  // namespace
}  // namespace imgop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// AVX-512 with the byte instructions (AVX-512BW), as the level is defined.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif
namespace imgop {
namespace {
namespace simd_avx512 {
using Lanes = Avx512Lanes;
#include IMGOP_LEVEL_BODY  // NOLINT(readability-duplicate-include): once per level
}  // namespace simd_avx512
}  // namespace
}  // namespace imgop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#undef IMGOP_LEVEL_BODY

#ifndef IMGOP_PER_LEVEL
#define IMGOP_PER_LEVEL(name) simd_sse2::name, simd_avx2::name, simd_avx512::name
#endif
