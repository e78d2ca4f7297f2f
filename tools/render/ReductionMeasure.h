#pragma once

#include "tools/render/Signal.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace render {

inline constexpr double reductionWindowSeconds = 0.01;

// Counts the hits in a track's reduction, window by window. A hit is a fresh dip: the
// reduction falls below -1 dB and at least 1 dB below the level it had come back to, after
// coming back at least 0.5 dB from the bottom of the dip before. So every kick counts even
// when a long release never returns to 0 dB, and ripple smaller than that counts never.
class HitCounter {
public:
    void add(double decibels);
    int hits() const { return hits_; }

private:
    int hits_ = 0;
    bool inDip_ = false;
    double recovered_ = 0.0; // the highest level since the last dip ended
    double bottom_ = 0.0;    // the lowest level of the dip under way
};

// A track's reduction over time at the resolution of a plot, however long the track: the
// windows are gathered into buckets of one span, at most two buckets per column, and the span
// doubles whenever there would be more.
class ReductionHistory {
public:
    // What one column shows of the windows that fall on it: the deepest reduction, so that every
    // dip keeps its depth, and the mean, the usual level. Silent windows count as 0 dB.
    struct Column {
        double time; // of the middle of its windows
        double deepest;
        double mean;
    };

    explicit ReductionHistory(std::size_t columns);

    // The next window; none where the input was silent.
    void add(std::optional<double> decibels);
    std::size_t windows() const { return windows_; }
    // One per window while there are no more windows than columns, else one per column.
    std::vector<Column> columns(double windowSeconds) const;

private:
    struct Bucket {
        double deepest = 0.0;
        double sum = 0.0;
        std::size_t windows = 0;
    };

    void mergePairs();

    std::size_t columns_;
    std::size_t span_ = 1; // windows per bucket, the last one excepted
    std::size_t windows_ = 0;
    std::vector<Bucket> buckets_;
};

struct ReductionSummary {
    int hits = 0;
    double peakDecibels = 0.0; // the deepest reduction, 0 when there is none
    double meanDecibels = 0.0; // over the windows with input
    bool silent = true;        // no window had input
};

// The gain reduction a track went through, told window by window from what came out against
// what went in, keeping only what its summary and its plot need. A frame with a sample that is
// not finite, in or out, is left out of its window; a window of nothing else is silent.
class ReductionMeter {
public:
    ReductionMeter(int sampleRate, std::size_t columns);

    // The first frames of a block of the track's input and of its output.
    void add(const StereoSignal& input, const StereoSignal& output, std::size_t frames);
    // Measures what there is of the last window; after the last block.
    void finish();

    ReductionSummary summary() const;
    const ReductionHistory& history() const { return history_; }
    double windowSeconds() const { return windowSeconds_; }
    double seconds() const { return windowSeconds_ * static_cast<double>(history_.windows()); }

private:
    void endWindow();

    std::size_t windowFrames_;
    double windowSeconds_;
    // The window under way.
    std::size_t framesInWindow_ = 0;
    std::size_t measuredFrames_ = 0;
    double inputSquares_ = 0.0;
    double outputSquares_ = 0.0;
    // The windows measured so far.
    HitCounter hits_;
    double deepest_ = 0.0;
    double sum_ = 0.0;
    std::size_t measuredWindows_ = 0;
    ReductionHistory history_;
};

} // namespace render
