// Output rows written past the caches with streaming stores: an output
// larger than the last-level cache does not stay in it anyway, and these
// stores skip reading each of its lines from memory before overwriting it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imgop {

// Whether an output of `bytes` is written through streamedRow: from
// `threshold` bytes up, a threshold each caller names and measures.
inline bool streamsOutput(std::size_t bytes, std::size_t threshold) { return bytes >= threshold; }

// to[c] = float(from[c]) for c < n, through streaming stores.
void streamedRow(const float* from, std::size_t n, float* to);
void streamedRow(const std::uint8_t* from, std::size_t n, float* to);

// Orders every streaming store made so far before the caller returns.
void streamedRowsDone();

}  // namespace imgop
