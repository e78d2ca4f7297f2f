#pragma once

#include "tools/render/Signal.h"

#include <optional>
#include <span>
#include <vector>

namespace render {

inline constexpr double reductionWindowSeconds = 0.01;

// The gain reduction a track went through, told from what came out against what went in.
struct ReductionCurve {
    double windowSeconds = reductionWindowSeconds;
    // Per window, 20 log10(rms out / rms in); nothing where the input was silent.
    std::vector<std::optional<double>> decibels;

    double seconds() const { return windowSeconds * static_cast<double>(decibels.size()); }
};

ReductionCurve measureReduction(const StereoSignal& input, const StereoSignal& output, int sampleRate);

// A hit is a fresh dip: the reduction falls below -1 dB and at least 1 dB below the level it
// had come back to, after coming back at least 0.5 dB from the bottom of the dip before.
// So every kick counts even when a long release never returns to 0 dB, and ripple smaller
// than that counts never. Silent windows change nothing.
int countHits(std::span<const std::optional<double>> decibels);

struct ReductionSummary {
    int hits = 0;
    double peakDecibels = 0.0; // the deepest reduction, 0 when there is none
    double meanDecibels = 0.0; // over the windows with input
    bool silent = true;        // no window had input
};

ReductionSummary summarize(const ReductionCurve& curve);

} // namespace render
