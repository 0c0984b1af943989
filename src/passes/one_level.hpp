// One level of passes/each_level.hpp: IMGOP_LEVEL_BODY inside namespace
// IMGOP_LEVEL_NAMESPACE with `Lanes` = IMGOP_LEVEL_LANES, and within the
// target region IMGOP_LEVEL_TARGET when that is defined. Included by
// each_level.hpp alone, once per level (so no include guard); it undefines
// the three macros for the next level.

// The pragmas that open a target region, taking the target's name expanded.
#ifndef IMGOP_PRAGMA
#define IMGOP_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define IMGOP_TARGET_PUSH(isa) \
    IMGOP_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define IMGOP_TARGET_POP IMGOP_PRAGMA(clang attribute pop)
#else
#define IMGOP_TARGET_PUSH(isa) IMGOP_PRAGMA(GCC push_options) IMGOP_PRAGMA(GCC target(isa))
#define IMGOP_TARGET_POP IMGOP_PRAGMA(GCC pop_options)
#endif
#endif

#ifdef IMGOP_LEVEL_TARGET
IMGOP_TARGET_PUSH(IMGOP_LEVEL_TARGET)
#endif

namespace imgop {
namespace {
namespace IMGOP_LEVEL_NAMESPACE {
using Lanes = IMGOP_LEVEL_LANES;
#include IMGOP_LEVEL_BODY  // NOLINT(readability-duplicate-include): once per level
}  // namespace IMGOP_LEVEL_NAMESPACE
}  // namespace
}  // namespace imgop

#ifdef IMGOP_LEVEL_TARGET
IMGOP_TARGET_POP
#undef IMGOP_LEVEL_TARGET
#endif
#undef IMGOP_LEVEL_NAMESPACE
#undef IMGOP_LEVEL_LANES
