#pragma once

// Host callbacks are C: no exception may leave one. These wrap a callback's
// body and answer failure (or nothing) when it throws.

namespace kit {

template <typename Fn> auto guarded(Fn&& fn, decltype(fn()) failure) noexcept -> decltype(fn()) {
    try {
        return fn();
    } catch (...) {
        return failure;
    }
}

// For calls that answer nothing: an exception only ends the call.
template <typename Fn> void guarded(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

} // namespace kit
