// The rows a streaming pass still needs, in a ring: row y of the image lives
// in slot y mod slots, so a pass over a tall image holds only as many rows
// as its outputs reach at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imgop {

template <class T>
class RowRing {
public:
    // `slots` rows of `length` elements, each element `fill`. Every row
    // starts on a 64-byte boundary (a cache line: whole-vector loads of a
    // row then never straddle two), and rows lie an odd number of cache
    // lines apart: a column pass reads the same columns of many rows at
    // once, which at a stride of a multiple of 4 KiB would all fall into the
    // same few sets of the L1 cache and evict one another.
    RowRing(int slots, std::size_t length, T fill = T())
        : slots_(slots),
          stride_(((length + kLine - 1) / kLine | 1) * kLine),
          rows_(std::size_t(slots) * stride_ + kLine, fill) {
        const auto at = reinterpret_cast<std::uintptr_t>(rows_.data());
        first_ = rows_.data() + (64 - at % 64) % 64 / sizeof(T);
    }
    T* row(int y) { return first_ + std::size_t(y % slots_) * stride_; }

private:
    static constexpr std::size_t kLine = 64 / sizeof(T);
    int slots_;
    std::size_t stride_;
    std::vector<T> rows_;
    T* first_;
};

}  // namespace imgop
