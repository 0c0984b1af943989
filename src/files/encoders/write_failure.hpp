// How the write side fails: an encoder, the completeness check or the
// replacing write throws std::runtime_error(why), which the export's
// barrier turns into its failure value.
#pragma once

#include <stdexcept>

namespace imgop {

[[noreturn]] inline void failWrite(const char* why) { throw std::runtime_error(why); }

inline void requireWrite(bool ok, const char* why) {
    if (!ok)
        failWrite(why);
}

}  // namespace imgop
