#include "kit/core/TraceHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <xmmintrin.h>

namespace kit {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The mono signal's lowest and highest values over a run of frames, four
// frames at a time. Two equal values may differ in their bits (zeros of
// either sign, and denormals while they count as zero), so which of them is
// the extreme is left open. Also whether every value is finite, from a sum
// that a NaN or an infinity never leaves (an overflow may also end there).
struct MonoRange {
    float min;
    float max;
    bool finite;
};

MonoRange monoRange(const float* left, const float* right, std::uint32_t frames) {
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 low = _mm_set1_ps(infinity);
    __m128 high = _mm_set1_ps(-infinity);
    __m128 sum = _mm_setzero_ps();
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 mono = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i)), half);
        low = _mm_min_ps(low, mono);
        high = _mm_max_ps(high, mono);
        sum = _mm_add_ps(sum, mono);
    }
    for (; i < frames; ++i) {
        const __m128 mono = _mm_mul_ss(_mm_add_ss(_mm_load_ss(left + i), _mm_load_ss(right + i)), half);
        low = _mm_min_ss(low, mono);
        high = _mm_max_ss(high, mono);
        sum = _mm_add_ss(sum, mono);
    }
    low = _mm_min_ps(low, _mm_movehl_ps(low, low));
    low = _mm_min_ss(low, _mm_shuffle_ps(low, low, 1));
    high = _mm_max_ps(high, _mm_movehl_ps(high, high));
    high = _mm_max_ss(high, _mm_shuffle_ps(high, high, 1));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
    return {_mm_cvtss_f32(low), _mm_cvtss_f32(high), std::isfinite(_mm_cvtss_f32(sum))};
}

float monoAt(const float* left, const float* right, std::uint32_t i) {
    return (left[i] + right[i]) * 0.5f;
}

// Folding frame by frame keeps the last of equal extremes: for a zero, the
// run's last value that compares equal to it.
float lastZero(const float* left, const float* right, std::uint32_t frames) {
    for (std::uint32_t i = frames; i-- > 0;)
        if (const float mono = monoAt(left, right, i); mono == 0.0f)
            return mono;
    return 0.0f; // not reached: the run holds a zero
}

} // namespace

void TraceHistory::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    const long perPoint = std::lround(sampleRate * 0.001);
    samplesPerPoint_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(perPoint), 1);
    pending_ = 0;
    pendingMin_ = 0.0f;
    pendingMax_ = 0.0f;
}

void TraceHistory::feed(const float* left, const float* right, std::uint32_t frames, const Transport& transport) {
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t run = std::min(frames - done, samplesPerPoint_ - pending_);
        const float* const runLeft = left + done;
        const float* const runRight = right + done;
        if (const MonoRange range = monoRange(runLeft, runRight, run); range.finite) {
            const float low = range.min == 0.0f ? lastZero(runLeft, runRight, run) : range.min;
            const float high = range.max == 0.0f ? lastZero(runLeft, runRight, run) : range.max;
            extend(low, high, pending_ == 0);
        } else {
            foldFrameByFrame(runLeft, runRight, run);
        }
        done += run;
        pending_ += run;
        if (pending_ != samplesPerPoint_)
            continue;
        const double beat = transport.playing ? (static_cast<double>(done) - static_cast<double>(samplesPerPoint_)) *
                                                        (transport.tempo / (sampleRate_ * 60.0)) +
                                                    transport.beats
                                              : -1.0;
        write({pendingMin_, pendingMax_, beat});
        pending_ = 0;
    }
}

// As a run folds frame by frame: the first value of a point starts both
// extremes, and each further one replaces the minimum unless that is lower
// and the maximum unless that is higher. A NaN thus takes both, and the next
// value both again.
void TraceHistory::foldFrameByFrame(const float* left, const float* right, std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float mono = monoAt(left, right, i);
        extend(mono, mono, pending_ == 0 && i == 0);
    }
}

void TraceHistory::extend(float low, float high, bool first) {
    pendingMin_ = first ? low : std::min(low, pendingMin_);
    pendingMax_ = first ? high : std::max(high, pendingMax_);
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
