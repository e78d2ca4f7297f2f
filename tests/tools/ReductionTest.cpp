#include "tools/render/ReductionMeasure.h"
#include "tools/render/ReductionPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using Decibels = std::optional<double>;

constexpr int sampleRate = 48000;
constexpr std::size_t window = 480; // 10 ms

render::StereoSignal sine(std::size_t frames) {
    render::StereoSignal signal = render::StereoSignal::silence(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        signal.left[frame] = static_cast<float>(0.5 * std::sin(0.0576 * static_cast<double>(frame)));
        signal.right[frame] = 0.5f * signal.left[frame];
    }
    return signal;
}

void scale(render::StereoSignal& signal, std::size_t first, std::size_t last, float gain) {
    for (std::size_t frame = first; frame < last; ++frame) {
        signal.left[frame] *= gain;
        signal.right[frame] *= gain;
    }
}

// One second: halved over windows 50 to 74, muted over 75 to 79, silent at the input from window 85.
TEST(ReductionMeasure, ReadsTheGainFromOutputAgainstInput) {
    render::StereoSignal input = sine(48000);
    scale(input, 85 * window, 48000, 0.0f);
    render::StereoSignal output = input;
    scale(output, 50 * window, 75 * window, 0.5f);
    scale(output, 75 * window, 80 * window, 0.0f);

    const render::ReductionCurve curve = render::measureReduction(input, output, sampleRate);
    ASSERT_EQ(curve.decibels.size(), 100u);
    EXPECT_DOUBLE_EQ(curve.windowSeconds, 0.01);
    for (std::size_t index = 0; index < 50; ++index) {
        EXPECT_NEAR(curve.decibels[index].value(), 0.0, 1e-6) << index;
    }
    for (std::size_t index = 50; index < 75; ++index) {
        EXPECT_NEAR(curve.decibels[index].value(), -6.0206, 1e-3) << index;
    }
    EXPECT_DOUBLE_EQ(curve.decibels[77].value(), -120.0);
    EXPECT_FALSE(curve.decibels[90].has_value());

    const render::ReductionSummary summary = render::summarize(curve);
    EXPECT_FALSE(summary.silent);
    EXPECT_EQ(summary.hits, 1);
    EXPECT_DOUBLE_EQ(summary.peakDecibels, -120.0);
    EXPECT_NEAR(summary.meanDecibels, (25 * -6.0206 + 5 * -120.0) / 85.0, 1e-3);
}

TEST(ReductionMeasure, SilentInputIsNoReduction) {
    const render::StereoSignal silence = render::StereoSignal::silence(4800);
    const render::ReductionSummary summary = render::summarize(render::measureReduction(silence, silence, sampleRate));
    EXPECT_TRUE(summary.silent);
    EXPECT_EQ(summary.hits, 0);
}

struct HitCase {
    std::vector<Decibels> curve;
    int hits;
};

void PrintTo(const HitCase& hitCase, std::ostream* out) {
    if (hitCase.curve.empty()) {
        *out << "empty";
    }
    const char* separator = "";
    for (const Decibels& decibels : hitCase.curve) {
        *out << std::exchange(separator, " ");
        if (decibels) {
            *out << *decibels;
        } else {
            *out << "silent";
        }
    }
}

class ReductionHits : public ::testing::TestWithParam<HitCase> {};

TEST_P(ReductionHits, CountEachDipOnce) {
    EXPECT_EQ(render::countHits(GetParam().curve), GetParam().hits);
}

INSTANTIATE_TEST_SUITE_P(Table, ReductionHits,
                         ::testing::Values(HitCase{{}, 0}, HitCase{{0.0, -3.0, -6.0, -3.0, 0.0}, 1},
                                           HitCase{{0.0, -3.0, 0.0, -3.0, 0.0}, 2},
                                           HitCase{{0.0, -12.0, -8.0, -4.0, -12.0, -8.0, -12.0}, 3}, // long release
                                           HitCase{{-3.0, -2.7, -3.1, -2.6, -3.0}, 1},               // ripple: one hit
                                           HitCase{{0.0, -0.9, -0.2, -0.9}, 0}, // never below -1 dB
                                           HitCase{{-2.0, std::nullopt, -2.0, -0.4, -2.0}, 2}));

TEST(ReductionPlot, ReportsAFileItCannotWrite) {
    const render::ReductionCurve curve{0.01, {0.0, -6.0, std::nullopt}};
    EXPECT_THROW(render::writeReductionPlot("/nonexistent-folder/plot.png", curve, "x"), std::runtime_error);
}

} // namespace
