// The rows a streaming pass still needs, in a ring: row y of the image lives
// in slot y mod slots, so a pass over a tall image holds only as many rows
// as its outputs reach at once.
#pragma once

#include <cstddef>
#include <vector>

namespace imgop {

template <class T>
class RowRing {
public:
    // `slots` rows of `length` elements, each element `fill`.
    RowRing(int slots, std::size_t length, T fill = T())
        : slots_(slots), length_(length), rows_(std::size_t(slots) * length, fill) {}
    T* row(int y) { return rows_.data() + std::size_t(y % slots_) * length_; }

private:
    int slots_;
    std::size_t length_;
    std::vector<T> rows_;
};

}  // namespace imgop
