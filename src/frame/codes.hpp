// Mode codes the entry points take as int (interpolation order, reflection
// mode, distance norm).
#pragma once

namespace imgop {

// True for a code in first..last. Checked as unsigned, so every negative code
// is out of range.
constexpr bool codeInRange(int code, unsigned first, unsigned last) {
    return unsigned(code) - first <= last - first;
}

}  // namespace imgop
