#pragma once

#include "kit/check/Precondition.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kit {

enum class ChangeKind : std::uint8_t { GestureBegin = 0, Value = 1, GestureEnd = 2 };

struct Change {
    ChangeKind kind = ChangeKind::Value;
    std::uint32_t paramId = 0;
    double value = 0.0;
};

// Single-producer (main thread), single-consumer (whichever thread runs
// process or flush) queue of editor changes for the host. Holds at most
// capacity - 1 changes; a push into a full ring is dropped.
class ChangeRing {
public:
    static constexpr std::size_t capacity = 512;

    bool push(const Change& change) {
        producer_.expectSameThread();
        const std::size_t write = write_.load(std::memory_order_relaxed);
        const std::size_t next = (write + 1) % capacity;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        slots_[write] = change;
        write_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side: a pop would return a change.
    bool hasChanges() const { return read_.load(std::memory_order_relaxed) != write_.load(std::memory_order_acquire); }

    std::optional<Change> pop() {
        const std::size_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire))
            return std::nullopt;
        const Change change = slots_[read];
        read_.store((read + 1) % capacity, std::memory_order_release);
        return change;
    }

private:
    std::array<Change, capacity> slots_{};
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
    OneThread producer_;
};

} // namespace kit
