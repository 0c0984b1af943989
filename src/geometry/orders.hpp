// Interpolation orders of the geometry family: validation and dispatch of a
// runtime order code to a compile-time template argument.
#pragma once

#include <type_traits>

#include "frame/codes.hpp"

namespace imgop {

// True for the codes 0..4.
inline bool isOrderCode(int code) { return codeInRange(code, 0, 4); }

// Calls run(std::integral_constant<int, code>()) for a code in 0..4 and
// returns its result. Callers validate the code first.
template <class Run>
int withOrder(int code, Run&& run) {
    switch (code) {
    case 0:
        return run(std::integral_constant<int, 0>());
    case 1:
        return run(std::integral_constant<int, 1>());
    case 2:
        return run(std::integral_constant<int, 2>());
    case 3:
        return run(std::integral_constant<int, 3>());
    default:
        return run(std::integral_constant<int, 4>());
    }
}

}  // namespace imgop
