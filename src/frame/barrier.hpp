// The one exception barrier every entry point runs its work behind.
#pragma once

#include <exception>
#include <utility>

namespace imgop {

// Runs `body` and returns its result; an exception derived from std::exception
// (VIGRA's precondition violations, codec errors, bad_alloc) becomes `failure`.
// The message is dropped: the library reports status codes only.
template <class Body>
int guarded(int failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception&) {
        return failure;
    }
}

}  // namespace imgop
