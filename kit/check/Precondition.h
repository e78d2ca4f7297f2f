#pragma once

#include <atomic>
#include <cstdlib>
#include <thread>

namespace kit {

// Whether this build checks its callers' preconditions (a buffer's bound, a
// thread's rule, an index's range): Debug builds and the sanitizer runs do,
// Release compiles the checks out (KIT_PRECONDITIONS, set by the build).
inline constexpr bool checkPreconditions = KIT_PRECONDITIONS != 0;

// A broken precondition stops the process where it broke: nothing is shown
// or logged, and nothing allocates, so it holds on the audio thread too.
constexpr void expects(bool holds) noexcept {
    if constexpr (checkPreconditions) {
        if (!holds)
            std::abort();
    }
}

// A rule that one thread, whichever calls first, makes every call.
class OneThread {
public:
    void expectSameThread() noexcept {
        if constexpr (checkPreconditions) {
            std::thread::id expected{};
            const std::thread::id caller = std::this_thread::get_id();
            if (!first_.compare_exchange_strong(expected, caller, std::memory_order_relaxed))
                expects(expected == caller);
        }
    }

private:
    std::atomic<std::thread::id> first_{};
};

} // namespace kit
