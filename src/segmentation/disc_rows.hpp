// The disc filter's row loops, one body compiled once per vector level by
// passes/each_level.hpp (so no include guard and no includes here): plain
// loops, which the compiler vectorises at the level's width.

template <class Op>
void combinedInto(Byte* out, const Byte* a, const Byte* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = Op::of(a[i], b[i]);
}

// Two loops the compiler vectorises (fused, the clamp is not).
void quantisedInto(const float* row, float* clamped, Byte* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        clamped[i] = clampedToBytes(row[i]);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = roundedHalfUp(clamped[i]);
}

void widenedInto(const Byte* row, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = float(row[i]);
}

const RowLoops loops = {combinedInto<Minimum>, combinedInto<Maximum>, quantisedInto, widenedInto};
