// Kernel sizes of the tensor constructors, checked before VIGRA builds or
// applies anything. Taps are counted in double so no size can overflow; NaN
// stands for a kernel VIGRA would refuse, and NaN never fits.
#pragma once

#include <cmath>

namespace imgop {

// Taps of the polar filters of the boundary tensors: radius (int)(4*scale + 0.5),
// no minimum, so a scale below 0.125 gives the one-tap kernel. The scale must
// be finite and above 0.
inline double polarFilterTaps(double scale) {
    if (!std::isfinite(scale) || !(scale > 0.0))
        return NAN;
    return 2.0 * std::floor(4.0 * scale + 0.5) + 1.0;
}

// Taps of a kernel built from `count` host values: radius count/2 (truncated
// toward zero), so 0 and -1 give the one-tap kernel and an even count gets a
// zero tap on the right. A count of -2 or less is refused.
inline double paddedHostKernelTaps(int count) {
    if (count < -1)
        return NAN;
    return 2.0 * double(count / 2) + 1.0;  // NOLINT(bugprone-integer-division): truncates
}

}  // namespace imgop
