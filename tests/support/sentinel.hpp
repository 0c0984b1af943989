// Sentinel-filled output buffers and the checks that a call left them alone,
// shared by the test programs and the fuzz targets (no GoogleTest here).
#pragma once

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace imgop_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A value no operation produces by accident: outputs are pre-filled with it
// to show what a call wrote and what it left alone.
constexpr float kSentinel = -12345.5f;

using Bands = std::vector<std::vector<float>>;

inline std::vector<float> sentinelBuffer(std::size_t n) { return std::vector<float>(n, kSentinel); }

// `count` buffers of n floats each, all holding the sentinel.
inline Bands sentinelBands(std::size_t count, std::size_t n) {
    return Bands(count, sentinelBuffer(n));
}

// True when every element still holds the sentinel (bitwise).
inline bool untouched(const std::vector<float>& buffer) {
    for (float v : buffer)
        if (std::memcmp(&v, &kSentinel, sizeof v) != 0)
            return false;
    return true;
}

inline bool untouched(const Bands& bands) {
    for (const auto& band : bands)
        if (!untouched(band))
            return false;
    return true;
}

// A tensor field's three bands in the header's order, pre-filled with the
// sentinel unless given.
struct TensorField {
    std::vector<float> xx, xy, yy;
    explicit TensorField(std::size_t n)
        : xx(sentinelBuffer(n)), xy(sentinelBuffer(n)), yy(sentinelBuffer(n)) {}
    TensorField(std::vector<float> xx_, std::vector<float> xy_, std::vector<float> yy_)
        : xx(std::move(xx_)), xy(std::move(xy_)), yy(std::move(yy_)) {}
    bool untouched() const {
        return imgop_test::untouched(xx) && imgop_test::untouched(xy) && imgop_test::untouched(yy);
    }
};

}  // namespace imgop_test
