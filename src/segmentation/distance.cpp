// Distance transform: distance of every background pixel to the nearest
// non-background pixel, in the L-infinity, L1 or L2 norm.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include <vigra/distancetransform.hxx>

#include "frame/barrier.hpp"
#include "frame/codes.hpp"
#include "frame/limits.hpp"
#include "passes/scratch.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// The x and y components of a pixel's vector to its nearest object pixel
// found so far: whole numbers (they start at the image's size or 0 and grow
// by 1.0).
struct Offset {
    float x, y;
};

// Each norm as VIGRA's functor computes it, split into a key the sweeps
// compare and the distance made from it, so that the comparisons along a
// row need not wait for a square root.
struct LInfinityNorm {
    static float key(Offset o) { return (o.x < o.y) ? o.y : o.x; }
    static float distance(float key) { return key; }
    static bool less(float a, float b) { return a < b; }
};

struct L1Norm {
    static float key(Offset o) { return o.x + o.y; }
    static float distance(float key) { return key; }
    static bool less(float a, float b) { return a < b; }
};

// sqrt(x * x + y * y) in float. Below 2^22 the squares are whole numbers
// held exactly, and square roots of distinct ones differ by more than half
// a float step there, so comparing the squares is comparing the distances.
struct L2Norm {
    static float key(Offset o) { return o.x * o.x + o.y * o.y; }
    static float distance(float key) { return std::sqrt(key); }
    static bool less(float a, float b) {
        constexpr float kExact = 4194304.0f;  // 2^22
        if (a < kExact && b < kExact)
            return a < b;
        return std::sqrt(a) < std::sqrt(b);
    }
};

// vigra::internalDistanceTransform over plain rows: the same four sweeps
// (each row left to right and back going down, then left to right and back
// going up), the same float operations, comparisons and ties, so every
// distance and every offset is VIGRA's bit for bit; the offsets live in one
// array of pairs instead of two images. A pixel's distance is always the
// norm of its offset, so comparisons use the offset's key.
template <class Norm>
class Sweeps {
public:
    Sweeps(const float* src, float* dest, int width, int height, float background)
        : src_(src),
          dest_(dest),
          w_(std::size_t(width)),
          h_(std::size_t(height)),
          background_(background),
          offsets_(scratchArray<Offset>(w_ * h_)) {
        // Only the first pixel reads the start value, when it is background.
        offsets_[0] = {float(width), float(height)};
    }

    void run() {
        firstRow();
        for (std::size_t y = 1; y < h_; ++y)
            downRow(y);
        for (std::size_t y = h_ - 1; y-- > 0;)
            upRow(y);
    }

private:
    float* dest(std::size_t y) const { return dest_ + y * w_; }
    Offset* offsets(std::size_t y) const { return offsets_.get() + y * w_; }

    void set(std::size_t y, std::size_t x, Offset o, float key) const {
        offsets(y)[x] = o;
        dest(y)[x] = Norm::distance(key);
    }

    // Object pixels are 0 with offset 0; a background pixel takes `from`.
    void seed(std::size_t y, std::size_t x, Offset from) const {
        if (src_[y * w_ + x] != background_) {
            offsets(y)[x] = {0.0f, 0.0f};
            dest(y)[x] = 0.0f;
        } else {
            set(y, x, from, Norm::key(from));
        }
    }

    // Right to left: a pixel takes its right neighbour's offset unless its
    // own distance is smaller (on a tie it takes it).
    void backwards(std::size_t y) const {
        Offset* o = offsets(y);
        for (std::size_t x = w_ - 1; x-- > 0;) {
            const Offset right = {o[x + 1].x + 1.0f, o[x + 1].y};
            const float k1 = Norm::key(right);
            if (Norm::less(Norm::key(o[x]), k1))
                continue;
            set(y, x, right, k1);
        }
    }

    void firstRow() const {
        seed(0, 0, offsets_[0]);
        Offset* o = offsets(0);
        for (std::size_t x = 1; x < w_; ++x)
            seed(0, x, {o[x - 1].x + 1.0f, o[x - 1].y});
        backwards(0);
    }

    void downRow(std::size_t y) const {
        Offset* o = offsets(y);
        const Offset* up = offsets(y - 1);
        const float* s = src_ + y * w_;
        seed(y, 0, {up[0].x, up[0].y + 1.0f});
        for (std::size_t x = 1; x < w_; ++x) {
            if (s[x] != background_) {
                o[x] = {0.0f, 0.0f};
                dest(y)[x] = 0.0f;
                continue;
            }
            const Offset left = {o[x - 1].x + 1.0f, o[x - 1].y};
            const Offset top = {up[x].x, up[x].y + 1.0f};
            const float k1 = Norm::key(left), k2 = Norm::key(top);
            if (Norm::less(k1, k2))
                set(y, x, left, k1);
            else
                set(y, x, top, k2);
        }
        backwards(y);
    }

    void upRow(std::size_t y) const {
        Offset* o = offsets(y);
        const Offset* down = offsets(y + 1);
        const Offset below = {down[0].x, down[0].y + 1.0f};
        const float first = Norm::key(below);
        if (Norm::less(first, Norm::key(o[0])))
            set(y, 0, below, first);
        for (std::size_t x = 1; x < w_; ++x) {
            const Offset left = {o[x - 1].x + 1.0f, o[x - 1].y};
            const Offset bottom = {down[x].x, down[x].y + 1.0f};
            const float k1 = Norm::key(left), k2 = Norm::key(bottom);
            const bool fromLeft = Norm::less(k1, k2);
            const float best = fromLeft ? k1 : k2;
            if (Norm::less(Norm::key(o[x]), best))
                continue;
            set(y, x, fromLeft ? left : bottom, best);
        }
        backwards(y);
    }

    const float* src_;
    float* dest_;
    std::size_t w_, h_;
    float background_;
    Scratch<Offset> offsets_;
};

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_distancetransform_c(const float* src, float* dest, int width,
                                                   int height, float background, int norm) {
    if (!codeInRange(norm, 0, 2))
        return IMGOP_INVALID;
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        // No non-background pixel: nothing to be near, so every distance is
        // infinite (VIGRA alone writes finite values derived from the size).
        if (std::all_of(src, src + count, [&](float v) { return v == background; })) {
            std::fill(dest, dest + count, INFINITY);
            return IMGOP_OK;
        }
        switch (norm) {
        case 1:
            Sweeps<L1Norm>(src, dest, width, height, background).run();
            break;
        case 2:
            Sweeps<L2Norm>(src, dest, width, height, background).run();
            break;
        default:
            Sweeps<LInfinityNorm>(src, dest, width, height, background).run();
            break;
        }
        return IMGOP_OK;
    });
}
