#include "tests/realtime/AudioCallback.h"

namespace rtproof {

namespace {

// Plain data in the executable's static TLS block: reading it never
// allocates, so the allocator may use it from its first call on.
constinit thread_local bool insideCallback = false;
constinit thread_local CallbackCounts threadCounts{};

} // namespace

CallbackCounts& CallbackCounts::operator+=(const CallbackCounts& other) {
    allocations += other.allocations;
    frees += other.frees;
    locks += other.locks;
    syscalls += other.syscalls;
    return *this;
}

AudioCallback::AudioCallback() : wasInside_(insideCallback) {
    insideCallback = true;
}

AudioCallback::~AudioCallback() {
    insideCallback = wasInside_;
}

CallbackCounts countsOfThisThread() {
    return threadCounts;
}

CallbackCounts* countingThread() noexcept {
    return insideCallback ? &threadCounts : nullptr;
}

} // namespace rtproof
