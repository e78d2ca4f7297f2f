#pragma once

// Marks the stretches of a thread that stand for the host's audio callback.
// The interposed allocator and lock functions of this program count their
// calls only on a thread inside such a stretch, and only for that thread.
#include <cstdint>

namespace rtproof {

struct CallbackCounts {
    std::uint64_t allocations = 0; // malloc family and operator new, every form
    std::uint64_t frees = 0;       // free and operator delete, every form
    std::uint64_t locks = 0;       // mutex, rwlock, spin lock, condition and semaphore waits
    std::uint64_t syscalls = 0;    // calls of syscall(), the way to a futex
    bool operator==(const CallbackCounts&) const = default;
    CallbackCounts& operator+=(const CallbackCounts& other);
};

// While one lives, the calling thread counts. Nests.
class AudioCallback {
public:
    AudioCallback();
    ~AudioCallback();
    AudioCallback(const AudioCallback&) = delete;
    AudioCallback& operator=(const AudioCallback&) = delete;

private:
    bool wasInside_;
};

// What the calling thread counted so far inside its callbacks.
CallbackCounts countsOfThisThread();

// For the interposers: the counts of the calling thread when it is inside a
// callback, else null. Touches only static thread-local storage.
CallbackCounts* countingThread() noexcept;

} // namespace rtproof
