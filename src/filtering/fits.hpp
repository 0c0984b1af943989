// Size checks shared by the Gaussian-based filters of this family.
#pragma once

#include "frame/limits.hpp"

namespace imgop {

// True when the image has pixels and the Gaussian kernel VIGRA builds for
// `scale` and the derivative order `largestOrder` (the longest kernel the
// filter applies: the radius grows with the order) fits both sides. A NaN,
// infinite or refused scale never fits, so no kernel is ever built for it.
inline bool gaussianFilterFits(float scale, int largestOrder, int width, int height) {
    return hasPixels(width, height) && gaussianFits(double(scale), largestOrder, width, height);
}

}  // namespace imgop
