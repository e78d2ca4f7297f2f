#include "kit/core/TraceHistory.h"

#include <algorithm>
#include <cmath>

namespace kit {

void TraceHistory::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    const long perPoint = std::lround(sampleRate * 0.001);
    samplesPerPoint_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(perPoint), 1);
    pending_ = 0;
    pendingMin_ = 0.0f;
    pendingMax_ = 0.0f;
}

void TraceHistory::feed(const float* left, const float* right, std::uint32_t frames, const Transport& transport) {
    const double beatsPerFrame = transport.playing ? transport.tempo / (sampleRate_ * 60.0) : 0.0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float mono = (left[i] + right[i]) * 0.5f;
        if (pending_ == 0) {
            pendingMin_ = pendingMax_ = mono;
        } else {
            pendingMin_ = std::min(mono, pendingMin_);
            pendingMax_ = std::max(mono, pendingMax_);
        }
        if (++pending_ != samplesPerPoint_)
            continue;
        const double beat =
            transport.playing
                ? (static_cast<double>(i + 1) - static_cast<double>(samplesPerPoint_)) * beatsPerFrame + transport.beats
                : -1.0;
        write({pendingMin_, pendingMax_, beat});
        pending_ = 0;
    }
}

void TraceHistory::write(const TracePoint& point) {
    const std::uint64_t count = writeCount_.load(std::memory_order_relaxed);
    Slot& slot = points_[count % capacity];
    // The count that announced this slot as the next one becomes visible
    // before the slot changes, so that a reader who sees a half-written
    // point also sees the count that makes it discard it.
    std::atomic_thread_fence(std::memory_order_release);
    slot.min.store(point.min, std::memory_order_relaxed);
    slot.max.store(point.max, std::memory_order_relaxed);
    slot.beat.store(point.beat, std::memory_order_relaxed);
    writeCount_.store(count + 1, std::memory_order_release);
}

TracePoint TraceHistory::point(std::uint64_t index) const {
    const Slot& slot = points_[index % capacity];
    return {slot.min.load(std::memory_order_relaxed), slot.max.load(std::memory_order_relaxed),
            slot.beat.load(std::memory_order_relaxed)};
}

std::optional<TracePoint> TraceHistory::intactPoint(std::uint64_t index) const {
    const TracePoint read = point(index);
    std::atomic_thread_fence(std::memory_order_acquire); // the point is read before the count again
    if (index < oldestIntact(writeCount()))
        return std::nullopt;
    return read;
}

} // namespace kit
