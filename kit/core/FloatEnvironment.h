#pragma once

#include <xmmintrin.h>

namespace kit {

// Flush-to-zero and denormals-are-zero for a scope; the caller's MXCSR is
// restored on exit so the host's own state is never changed.
class DenormalGuard {
public:
    DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | flushBits); }
    ~DenormalGuard() { _mm_setcsr(saved_); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    static constexpr unsigned flushBits = 0x8040;
    unsigned saved_;
};

} // namespace kit
