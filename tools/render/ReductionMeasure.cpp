/*
 * Compares blocks of input and output and turns each short window into one level in decibels.
 * Frames gather across block borders until a window is full; its level then goes to the hit
 * counter, the running totals and the history for the plot. A window without audible input reaches
 * the history alone. The last window may be partial, so finish has to be called before the summary
 * is read.
 */
#include "tools/render/ReductionMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {

namespace {

constexpr double silentRms = 1e-5;
// Where a muted output would give minus infinity.
constexpr double floorDecibels = -120.0;
constexpr double hitBelowDecibels = -1.0;
constexpr double hitDepthDecibels = 1.0;
constexpr double recoveryDecibels = 0.5;
constexpr std::size_t bucketsPerColumn = 2;

// Output at half the input's RMS gives 20 * log10(0.5), about -6.02 dB. Only the low end is
// limited: output louder than the input gives a positive value.
std::optional<double> windowReduction(double rmsIn, double rmsOut) {
    if (rmsIn < silentRms) {
        return std::nullopt;
    }
    return rmsOut > 0.0 ? std::max(floorDecibels, 20.0 * std::log10(rmsOut / rmsIn)) : floorDecibels;
}

bool finite(float left, float right) {
    return std::isfinite(left) && std::isfinite(right);
}

} // namespace

// The levels 0, -3, -6, -5.4, -4, -5.2 make two hits. -3 starts the first dip, and -5.4 ends it by
// rising more than 0.5 above the bottom of -6. The level recovers to -4, and -5.2 lies over 1 dB
// below that.
void HitCounter::add(double decibels) {
    if (inDip_) {
        bottom_ = std::min(bottom_, decibels);
        inDip_ = decibels < bottom_ + recoveryDecibels;
        recovered_ = decibels;
    } else {
        recovered_ = std::max(recovered_, decibels);
        inDip_ = decibels < hitBelowDecibels && decibels <= recovered_ - hitDepthDecibels;
        bottom_ = decibels;
        hits_ += inDip_ ? 1 : 0;
    }
}

ReductionHistory::ReductionHistory(std::size_t columns) : columns_(std::max<std::size_t>(columns, 1)) {
    // The extra place holds the bucket that sets off a merge, so the vector never has to grow.
    buckets_.reserve(bucketsPerColumn * columns_ + 1);
}

void ReductionHistory::add(std::optional<double> decibels) {
    if (buckets_.empty() || buckets_.back().windows == span_) {
        buckets_.emplace_back();
    }
    Bucket& bucket = buckets_.back();
    const double level = decibels.value_or(0.0);
    bucket.deepest = std::min(bucket.deepest, level);
    bucket.sum += level;
    ++bucket.windows;
    ++windows_;
    if (buckets_.size() > bucketsPerColumn * columns_) {
        mergePairs();
    }
}

// Works in place, as each result lands at or before the pair it came from. With 2 columns the
// limit is 4 buckets: the fifth window leaves buckets of 2, 2 and 1 windows and a span of 2, and
// the last one goes on filling.
void ReductionHistory::mergePairs() {
    std::size_t merged = 0;
    for (std::size_t first = 0; first < buckets_.size(); first += 2, ++merged) {
        Bucket bucket = buckets_[first];
        if (first + 1 < buckets_.size()) {
            const Bucket& second = buckets_[first + 1];
            bucket.deepest = std::min(bucket.deepest, second.deepest);
            bucket.sum += second.sum;
            bucket.windows += second.windows;
        }
        buckets_[merged] = bucket;
    }
    buckets_.resize(merged);
    span_ *= 2;
}

// Each bucket goes to the column its middle falls on; a bucket is narrower than a column.
std::vector<ReductionHistory::Column> ReductionHistory::columns(double windowSeconds) const {
    // With an empty history count is 0, so the loop that divides by windows_ does not run.
    const std::size_t count = std::min(buckets_.size(), columns_);
    std::vector<Bucket> gathered(count);
    std::vector<std::size_t> firstWindow(count, windows_);
    std::vector<std::size_t> endWindow(count, 0);
    for (std::size_t index = 0; index < buckets_.size(); ++index) {
        const Bucket& bucket = buckets_[index];
        const std::size_t first = index * span_;
        // Doubling the middle keeps it a whole number. Six buckets of one window on 4 columns land
        // on columns 0, 1, 1, 2, 3, 3; bucket 2, for instance, gives 5 * 4 / 12 = 1.
        const std::uint64_t twiceMiddle = 2 * first + bucket.windows;
        const auto column = static_cast<std::size_t>(
            std::min<std::uint64_t>(count - 1, twiceMiddle * count / (2 * static_cast<std::uint64_t>(windows_))));
        Bucket& into = gathered[column];
        into.deepest = std::min(into.deepest, bucket.deepest);
        into.sum += bucket.sum;
        into.windows += bucket.windows;
        firstWindow[column] = std::min(firstWindow[column], first);
        endWindow[column] = std::max(endWindow[column], first + bucket.windows);
    }
    std::vector<Column> result;
    for (std::size_t column = 0; column < count; ++column) {
        const Bucket& bucket = gathered[column];
        if (bucket.windows > 0) {
            result.push_back({static_cast<double>(firstWindow[column] + endWindow[column]) / 2.0 * windowSeconds,
                              bucket.deepest, bucket.sum / static_cast<double>(bucket.windows)});
        }
    }
    return result;
}

// The window's length in seconds comes from the rounded frame count, so that plot times match the
// frames measured: 11025 Hz gives 110 frames, about 9.977 ms.
ReductionMeter::ReductionMeter(int sampleRate, std::size_t columns)
    : windowFrames_(static_cast<std::size_t>(std::max(1L, std::lround(reductionWindowSeconds * sampleRate)))),
      windowSeconds_(static_cast<double>(windowFrames_) / sampleRate), history_(columns) {}

void ReductionMeter::add(const StereoSignal& input, const StereoSignal& output, std::size_t frames) {
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float inLeft = input.left[frame];
        const float inRight = input.right[frame];
        const float outLeft = output.left[frame];
        const float outRight = output.right[frame];
        if (finite(inLeft, inRight) && finite(outLeft, outRight)) {
            inputSquares_ += static_cast<double>(inLeft) * inLeft + static_cast<double>(inRight) * inRight;
            outputSquares_ += static_cast<double>(outLeft) * outLeft + static_cast<double>(outRight) * outRight;
            ++measuredFrames_;
        }
        // Frames left out of the sums still count here, which keeps the windows evenly spaced in
        // time.
        if (++framesInWindow_ == windowFrames_) {
            endWindow();
        }
    }
}

void ReductionMeter::finish() {
    if (framesInWindow_ > 0) {
        endWindow();
    }
}

void ReductionMeter::endWindow() {
    std::optional<double> reduction;
    if (measuredFrames_ > 0) {
        // Each frame adds two samples, left and right, to the sums.
        const auto samples = static_cast<double>(2 * measuredFrames_);
        reduction = windowReduction(std::sqrt(inputSquares_ / samples), std::sqrt(outputSquares_ / samples));
    }
    history_.add(reduction);
    if (reduction) {
        hits_.add(*reduction);
        deepest_ = std::min(deepest_, *reduction);
        sum_ += *reduction;
        ++measuredWindows_;
    }
    framesInWindow_ = 0;
    measuredFrames_ = 0;
    inputSquares_ = 0.0;
    outputSquares_ = 0.0;
}

ReductionSummary ReductionMeter::summary() const {
    // The default summary is marked silent; returning it here also avoids a division by zero.
    if (measuredWindows_ == 0) {
        return {};
    }
    return {hits_.hits(), deepest_, sum_ / static_cast<double>(measuredWindows_), false};
}

} // namespace render
