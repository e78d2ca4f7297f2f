#include "kit/core/TraceHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <xmmintrin.h>

namespace kit {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// Where a point's mono values come from: the two channels of a block, or
// the values kept of a point that began in an earlier block. Both give the
// same value for a frame, so a point folds alike whichever it came from.
struct FromChannels {
    const float* left;
    const float* right;

    __m128 four(std::uint32_t i) const {
        return _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i)), _mm_set1_ps(0.5f));
    }
    __m128 one(std::uint32_t i) const {
        return _mm_mul_ss(_mm_add_ss(_mm_load_ss(left + i), _mm_load_ss(right + i)), _mm_set_ss(0.5f));
    }
    float at(std::uint32_t i) const { return _mm_cvtss_f32(one(i)); }
};

struct FromKept {
    const float* mono;

    __m128 four(std::uint32_t i) const { return _mm_loadu_ps(mono + i); }
    __m128 one(std::uint32_t i) const { return _mm_load_ss(mono + i); }
    float at(std::uint32_t i) const { return mono[i]; }
};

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

template <typename Mono> MonoRange monoRange(const Mono& mono, std::uint32_t frames) {
    __m128 low = _mm_set1_ps(infinity);
    __m128 high = _mm_set1_ps(-infinity);
    __m128 sum = _mm_setzero_ps();
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 four = mono.four(i);
        low = _mm_min_ps(low, four);
        high = _mm_max_ps(high, four);
        sum = _mm_add_ps(sum, four);
    }
    for (; i < frames; ++i) {
        const __m128 one = mono.one(i);
        low = _mm_min_ss(low, one);
        high = _mm_max_ss(high, one);
        sum = _mm_add_ss(sum, one);
    }
    low = _mm_min_ps(low, _mm_movehl_ps(low, low));
    low = _mm_min_ss(low, _mm_shuffle_ps(low, low, 1));
    high = _mm_max_ps(high, _mm_movehl_ps(high, high));
    high = _mm_max_ss(high, _mm_shuffle_ps(high, high, 1));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
    return {_mm_cvtss_f32(low), _mm_cvtss_f32(high), std::isfinite(_mm_cvtss_f32(sum))};
}

// Folding frame by frame keeps the last of equal extremes: for a zero, the
// point's last value that compares equal to it.
template <typename Mono> float lastZero(const Mono& mono, std::uint32_t frames) {
    for (std::uint32_t i = frames; i-- > 0;)
        if (const float value = mono.at(i); value == 0.0f)
            return value;
    return 0.0f; // not reached: the point holds a zero
}

// As a point folds frame by frame: the first value starts both extremes,
// and each further one replaces the minimum unless that is lower and the
// maximum unless that is higher. A NaN thus takes both, and the next value
// both again.
template <typename Mono> TracePoint foldFrameByFrame(const Mono& mono, std::uint32_t frames) {
    TracePoint extremes{mono.at(0), mono.at(0)};
    for (std::uint32_t i = 1; i < frames; ++i) {
        const float value = mono.at(i);
        extremes.min = std::min(value, extremes.min);
        extremes.max = std::max(value, extremes.max);
    }
    return extremes;
}

// The extremes of a whole point, as folding it frame by frame finds them.
template <typename Mono> TracePoint pointExtremes(const Mono& mono, std::uint32_t frames) {
    const MonoRange range = monoRange(mono, frames);
    if (!range.finite)
        return foldFrameByFrame(mono, frames);
    return {range.min == 0.0f ? lastZero(mono, frames) : range.min,
            range.max == 0.0f ? lastZero(mono, frames) : range.max, -1.0};
}

} // namespace

void TraceHistory::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    const long perPoint = std::lround(sampleRate * 0.001);
    samplesPerPoint_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(perPoint), 1);
    kept_.assign(samplesPerPoint_, 0.0f);
    pending_ = 0;
}

// A point is folded once, when all its frames are there: those of a block
// straight from its channels, those of a point that spans blocks from the
// mono values kept of it. A small block then folds nothing until its point
// is complete, instead of folding and reducing its frames every time.
void TraceHistory::feed(const float* left, const float* right, std::uint32_t frames, const Transport& transport) {
    std::uint32_t done = 0;
    if (pending_ > 0) {
        done = std::min(frames, samplesPerPoint_ - pending_);
        keep(left, right, done);
        if (pending_ < samplesPerPoint_)
            return;
        pending_ = 0;
        write(pointExtremes(FromKept{kept_.data()}, samplesPerPoint_), done, transport);
    }
    for (; frames - done >= samplesPerPoint_; done += samplesPerPoint_)
        write(pointExtremes(FromChannels{left + done, right + done}, samplesPerPoint_), done + samplesPerPoint_,
              transport);
    keep(left + done, right + done, frames - done);
}

void TraceHistory::keep(const float* left, const float* right, std::uint32_t frames) {
    const FromChannels mono{left, right};
    float* const kept = kept_.data() + pending_;
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(kept + i, mono.four(i));
    for (; i < frames; ++i)
        _mm_store_ss(kept + i, mono.one(i));
    pending_ += frames;
}

void TraceHistory::write(TracePoint point, std::uint32_t end, const Transport& transport) {
    point.beat = transport.playing ? (static_cast<double>(end) - static_cast<double>(samplesPerPoint_)) *
                                             (transport.tempo / (sampleRate_ * 60.0)) +
                                         transport.beats
                                   : -1.0;
    publish(point);
}

void TraceHistory::publish(const TracePoint& point) {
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
