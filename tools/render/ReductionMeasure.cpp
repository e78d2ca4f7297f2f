#include "tools/render/ReductionMeasure.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace render {

namespace {

constexpr double silentRms = 1e-5;
// Where a muted output would give minus infinity.
constexpr double floorDecibels = -120.0;
constexpr double hitBelowDecibels = -1.0;
constexpr double hitDepthDecibels = 1.0;
constexpr double recoveryDecibels = 0.5;

double rms(const StereoSignal& signal, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t frame = first; frame < first + count; ++frame) {
        const double left = signal.left[frame];
        const double right = signal.right[frame];
        sum += left * left + right * right;
    }
    return std::sqrt(sum / static_cast<double>(2 * count));
}

std::optional<double> windowReduction(double rmsIn, double rmsOut) {
    if (rmsIn < silentRms) {
        return std::nullopt;
    }
    return rmsOut > 0.0 ? std::max(floorDecibels, 20.0 * std::log10(rmsOut / rmsIn)) : floorDecibels;
}

} // namespace

ReductionCurve measureReduction(const StereoSignal& input, const StereoSignal& output, int sampleRate) {
    const auto window = static_cast<std::size_t>(std::max(1L, std::lround(reductionWindowSeconds * sampleRate)));
    const std::size_t frames = std::min(input.frames(), output.frames());
    ReductionCurve curve;
    curve.windowSeconds = static_cast<double>(window) / sampleRate;
    for (std::size_t first = 0; first < frames; first += window) {
        const std::size_t count = std::min(window, frames - first);
        curve.decibels.push_back(windowReduction(rms(input, first, count), rms(output, first, count)));
    }
    return curve;
}

int countHits(std::span<const std::optional<double>> decibels) {
    int hits = 0;
    bool inDip = false;
    double recovered = 0.0; // the highest level since the last dip ended
    double bottom = 0.0;    // the lowest level of the dip under way
    for (const std::optional<double>& reduction : decibels) {
        if (!reduction) {
            continue;
        }
        if (inDip) {
            bottom = std::min(bottom, *reduction);
            inDip = *reduction < bottom + recoveryDecibels;
            recovered = *reduction;
        } else {
            recovered = std::max(recovered, *reduction);
            inDip = *reduction < hitBelowDecibels && *reduction <= recovered - hitDepthDecibels;
            bottom = *reduction;
            hits += inDip ? 1 : 0;
        }
    }
    return hits;
}

ReductionSummary summarize(const ReductionCurve& curve) {
    std::vector<double> measured;
    for (const std::optional<double>& reduction : curve.decibels) {
        if (reduction) {
            measured.push_back(*reduction);
        }
    }
    if (measured.empty()) {
        return {};
    }
    return {countHits(curve.decibels), std::min(0.0, *std::min_element(measured.begin(), measured.end())),
            std::accumulate(measured.begin(), measured.end(), 0.0) / static_cast<double>(measured.size()), false};
}

} // namespace render
