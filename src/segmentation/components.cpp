// Connected components of equal pixels in one scan of the rows. Each row is
// first compared with itself shifted by one pixel and with the row above
// (vectors, into bit masks); the scan then walks the row's runs of equal
// pixels: a run takes the label of the first run above that touches it with
// the same value (directly or diagonally) and merges with every other one,
// or a new label when there is none. Labels are handed out in raster order
// and every merge keeps the smaller root, so a tree's root is the label of
// its component's first pixel and numbering the roots in order numbers the
// components as VIGRA does.
#include "segmentation/components.hpp"

#include <cstddef>
#include <cstring>
#include <memory>

namespace imgop {
namespace {

using Label = std::uint32_t;
using Word = std::uint64_t;
constexpr int kWordBits = 64;

// The bit masks of one row. Bit i stands for column x = i - 1, so bit 0 is
// the column left of the image:
//   start:    pixel x begins a run (x == 0 or it differs from pixel x - 1),
//             and the column right of the image (x == width) too;
//   same:     the pixel above x equals pixel x;
//   leftUp:   the pixel above x equals pixel x + 1 (up and to its left);
//   rightUp:  the pixel above x equals pixel x - 1 (up and to its right).
// Each mask holds maskWords(width) words; bits outside the image are 0,
// except start's.
struct RowMasks {
    Word *start, *same, *leftUp, *rightUp;
};

constexpr int kMasks = 4;

inline std::size_t maskWords(std::size_t width) { return (width + 2) / kWordBits + 2; }

// 64 bits of `words` from bit i on.
inline Word bitsFrom(const Word* words, std::size_t i) {
    const std::size_t at = i / kWordBits;
    const unsigned shift = unsigned(i % kWordBits);
    const Word low = words[at] >> shift;
    return shift == 0 ? low : low | words[at + 1] << (kWordBits - shift);
}

inline int lowestBit(Word bits) { return __builtin_ctzll(bits); }

// A label in dest between the scan and the numbering: the bits of an
// unsigned int in the float's place.
inline Label labelAt(const float* p) {
    Label l;
    std::memcpy(&l, p, sizeof l);
    return l;
}

// The scan's two rows of labels (the row above and the current one): each
// row padded by a vector, and the second row starting half a 4 KiB page
// away from the first modulo 4 KiB, so that reading the row above never
// looks like reading the stores just made to the current row (as it would
// at widths of whole pages).
constexpr std::size_t kRowPadding = 16, kPage = 1024, kHalfPage = 512;
inline std::size_t labelRowStride(std::size_t width) {
    return (width + kRowPadding + kPage - 1) / kPage * kPage + kHalfPage;
}

// The provisional labels and their union-find forest in an array of
// parents, every parent smaller than its child.
class Forest {
public:
    explicit Forest(Label* parent) : parent_(parent) {}
    Label fresh() {
        parent_[count_] = count_;
        return count_++;
    }
    // Joins the trees of a and b under the smaller root (path halving on the
    // way up).
    void merge(Label a, Label b) {
        if (a == b)
            return;
        a = root(a);
        b = root(b);
        if (a < b)
            parent_[b] = a;
        else
            parent_[a] = b;
    }
    // Joins the tree of b to the one whose root is `root`, under the
    // smaller root; returns that root.
    Label joinRoot(Label root, Label b) {
        if (b == root)
            return root;
        b = this->root(b);
        if (b < root) {
            parent_[root] = b;
            return b;
        }
        parent_[b] = root;
        return root;
    }
    // Final labels 1, 2, ... in the order of the roots, in place of the
    // parents; returns their count.
    Label numberRoots() {
        Label regions = 0;
        for (Label l = 0; l < count_; ++l)
            parent_[l] = parent_[l] == l ? ++regions : parent_[parent_[l]];
        return regions;
    }
    const Label* finals() const { return parent_; }
    Label root(Label l) {
        while (parent_[l] != l) {
            parent_[l] = parent_[parent_[l]];
            l = parent_[l];
        }
        return l;
    }

private:
    Label* parent_;
    Label count_ = 0;
};

using Labelling = Label (*)(const float* src, float* dest, std::size_t width, std::size_t height,
                            Label* parent, Word* masks, Label* rows);

}  // namespace
}  // namespace imgop

#define IMGOP_LEVEL_BODY "segmentation/component_rows.hpp"
#include "passes/each_level.hpp"

namespace imgop {

std::uint32_t labelComponents(const float* src, float* dest, int width, int height,
                              SimdLevel level) {
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    // A run opens at most one label, and there are at most as many runs as
    // pixels; the array is touched only as far as labels are opened.
    const std::unique_ptr<Label[]> parent(new Label[w * h]);
    const std::unique_ptr<Word[]> masks(new Word[2 * kMasks * maskWords(w)]);
    const std::unique_ptr<Label[]> rows(new Label[2 * labelRowStride(w)]);
    const Labelling labelling = atLevel(level, IMGOP_PER_LEVEL(labelling));
    return labelling(src, dest, w, h, parent.get(), masks.get(), rows.get());
}

}  // namespace imgop
