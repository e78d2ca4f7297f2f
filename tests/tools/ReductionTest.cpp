/*
 * Tests how gain reduction is measured from a render's input and output, kept as a history,
 * counted in hits and drawn. A sine with known gains applied to parts of it goes through the meter
 * in blocks, and the history and summary read back are compared with those gains in decibels. The
 * history and the hit counter are also fed directly, for a track of hours and for short curves
 * with known counts. The last test has cairo decode the plot's PNG.
 */
#include "tools/render/ReductionMeasure.h"
#include "tools/render/ReductionPlot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

// last is exclusive, and a gain of 0 silences the range.
void scale(render::StereoSignal& signal, std::size_t first, std::size_t last, float gain) {
    for (std::size_t frame = first; frame < last; ++frame) {
        signal.left[frame] *= gain;
        signal.right[frame] *= gain;
    }
}

render::StereoSignal slice(const render::StereoSignal& signal, std::size_t first, std::size_t count) {
    const auto from = static_cast<std::ptrdiff_t>(first);
    const auto to = static_cast<std::ptrdiff_t>(first + count);
    return {{signal.left.begin() + from, signal.left.begin() + to},
            {signal.right.begin() + from, signal.right.begin() + to}};
}

// In blocks of a length that is no multiple of a window, as a render hands them over.
render::ReductionMeter measured(const render::StereoSignal& input, const render::StereoSignal& output) {
    constexpr std::size_t blockFrames = 333;
    render::ReductionMeter meter(sampleRate, render::plotColumns);
    // Block ends fall inside windows, so the meter has to carry a part-filled window from one add
    // to the next. The last block is cut to what is left: 48000 frames are 144 blocks of 333 and
    // one of 48.
    for (std::size_t first = 0; first < input.frames(); first += blockFrames) {
        const std::size_t count = std::min(blockFrames, input.frames() - first);
        meter.add(slice(input, first, count), slice(output, first, count), count);
    }
    meter.finish();
    return meter;
}

// One second: halved over windows 50 to 74, muted over 75 to 79, silent at the input from window 85.
TEST(ReductionMeasure, ReadsTheGainFromOutputAgainstInput) {
    render::StereoSignal input = sine(48000);
    scale(input, 85 * window, 48000, 0.0f);
    // Copied after the input was silenced, so both signals are silent from window 85 on.
    render::StereoSignal output = input;
    scale(output, 50 * window, 75 * window, 0.5f);
    scale(output, 75 * window, 80 * window, 0.0f);

    const render::ReductionMeter meter = measured(input, output);
    EXPECT_DOUBLE_EQ(meter.windowSeconds(), 0.01);
    EXPECT_DOUBLE_EQ(meter.seconds(), 1.0);
    const std::vector<render::ReductionHistory::Column> columns = meter.history().columns(meter.windowSeconds());
    ASSERT_EQ(columns.size(), 100u); // one per window while they fit
    for (std::size_t index = 0; index < 100; ++index) {
        // Half the amplitude is 20 * log10(0.5) = -6.0206 dB. A muted output has no finite level
        // in decibels and reads as -120, while a silent input shows as 0.
        const double expected = index >= 50 && index < 75 ? -6.0206 : index >= 75 && index < 80 ? -120.0 : 0.0;
        EXPECT_NEAR(columns[index].deepest, expected, 1e-3) << index;
        EXPECT_NEAR(columns[index].mean, expected, 1e-3) << index;
        // A column's time is the middle of its window: 5 ms for the first.
        EXPECT_NEAR(columns[index].time, (static_cast<double>(index) + 0.5) * 0.01, 1e-9) << index;
    }

    const render::ReductionSummary summary = meter.summary();
    EXPECT_FALSE(summary.silent);
    // The gain does not recover between the halved and the muted stretch, so the two make a single
    // hit.
    EXPECT_EQ(summary.hits, 1);
    EXPECT_DOUBLE_EQ(summary.peakDecibels, -120.0);
    // 85 windows were measured: (-150.515 - 600) / 85 is about -8.83 dB.
    EXPECT_NEAR(summary.meanDecibels, (25 * -6.0206 + 5 * -120.0) / 85.0, 1e-3); // the silent windows left out
}

TEST(ReductionMeasure, SilentInputIsNoReduction) {
    const render::StereoSignal silence = render::StereoSignal::silence(4800);
    const render::ReductionSummary summary = measured(silence, silence).summary();
    EXPECT_TRUE(summary.silent);
    EXPECT_EQ(summary.hits, 0);
}

// Samples that are not finite, in or out, are no measure of the gain: their frames are left out,
// and a window of nothing else is silent.
TEST(ReductionMeasure, LeavesOutFramesWithSamplesThatAreNotFinite) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    render::StereoSignal input = sine(48000);
    render::StereoSignal output = input;
    scale(output, 0, 48000, 0.5f);
    // Spoils the left input, the right input and the left output at separate frames, about 13
    // times each per window, which leaves most frames finite. The step of 37 is odd, so the sign
    // of the infinities alternates. The loop's bound keeps frame + 23 inside the signal.
    for (std::size_t frame = 0; frame + 23 < 48000; frame += 37) {
        input.left[frame] = nan;
        input.right[frame + 11] = frame % 2 == 0 ? infinity : -infinity;
        output.left[frame + 23] = nan;
    }
    // One bad side is enough to leave out a frame, so this window has nothing to measure although
    // its right side still holds a sine.
    std::fill(input.left.begin() + 10 * window, input.left.begin() + 11 * window, nan); // window 10

    const render::ReductionMeter meter = measured(input, output);
    const render::ReductionSummary summary = meter.summary();
    EXPECT_NEAR(summary.peakDecibels, -6.0206, 1e-3);
    EXPECT_NEAR(summary.meanDecibels, -6.0206, 1e-3);
    // The silent window 10 must not split the steady reduction into two hits.
    EXPECT_EQ(summary.hits, 1);
    const std::vector<render::ReductionHistory::Column> columns = meter.history().columns(meter.windowSeconds());
    ASSERT_EQ(columns.size(), 100u);
    EXPECT_EQ(columns[10].deepest, 0.0); // silent
    // Windows 9 and 11 show that the silence of window 10 does not spill over to its neighbours.
    for (const std::size_t index : {0u, 9u, 11u, 99u}) {
        EXPECT_NEAR(columns[index].deepest, -6.0206, 1e-3) << index;
    }
}

// Hours of audio: the history stays within its columns and keeps every dip where it was.
TEST(ReductionHistory, KeepsEveryDipOfALongTrackInBoundedColumns) {
    constexpr std::size_t columns = 100;
    // At 10 ms each this is about 2.8 hours, and the count is no multiple of 100, so the windows
    // cannot be spread evenly over the columns.
    constexpr std::size_t windows = 1'000'003;
    constexpr std::size_t deepDip = 250'000;
    constexpr std::size_t lateDip = 999'990;
    render::ReductionHistory history(columns);
    for (std::size_t index = 0; index < windows; ++index) {
        history.add(index == deepDip ? Decibels(-30.0) : index == lateDip ? Decibels(-12.0) : Decibels());
    }
    const std::vector<render::ReductionHistory::Column> shown = history.columns(0.01);
    EXPECT_EQ(history.windows(), windows);
    ASSERT_EQ(shown.size(), columns);
    // About 100 s per column. The deep dip, at 2500 s, may be shown up to that far from its true
    // time, since one column stands for many windows.
    const double columnSeconds = static_cast<double>(windows) * 0.01 / columns;
    for (std::size_t index = 1; index < columns; ++index) {
        EXPECT_GT(shown[index].time, shown[index - 1].time);
    }
    // Each dip must show in exactly one column, neither lost nor smeared into the next.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& column) { return column.deepest < 0.0; }), 2);
    const auto deepest = std::min_element(shown.begin(), shown.end(),
                                          [](const auto& a, const auto& b) { return a.deepest < b.deepest; });
    EXPECT_EQ(deepest->deepest, -30.0);
    EXPECT_NEAR(deepest->time, static_cast<double>(deepDip) * 0.01, columnSeconds);
    // The late dip lies 13 windows before the end, so it belongs in the last column.
    EXPECT_EQ(shown.back().deepest, -12.0);
    EXPECT_LT(shown.back().mean, 0.0); // one dip among thousands of silent windows
    // Silent windows count as 0 in the mean, so -12 dB stays above this limit once the column
    // spans more than 12 / 0.01 = 1200 windows.
    EXPECT_GT(shown.back().mean, -0.01);
}

struct HitCase {
    std::vector<Decibels> curve;
    int hits;
};

// GoogleTest finds this function through the namespace of HitCase and uses it to show the curve of
// a failing case.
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

// Silent windows are not counted, as the meter hands over only the measured ones.
TEST_P(ReductionHits, CountEachDipOnce) {
    render::HitCounter counter;
    for (const Decibels& decibels : GetParam().curve) {
        if (decibels) {
            counter.add(*decibels);
        }
    }
    EXPECT_EQ(counter.hits(), GetParam().hits);
}

// The long release gives 3 hits, the first fall and those from -4 and -8 back to -12, though the
// gain does not return to 0 in between. The ripple recovers by at most 0.5 dB and stays one hit.
// In the last case the silent gap splits nothing, but the rise to -0.4 does.
INSTANTIATE_TEST_SUITE_P(Table, ReductionHits,
                         ::testing::Values(HitCase{{}, 0}, HitCase{{0.0, -3.0, -6.0, -3.0, 0.0}, 1},
                                           HitCase{{0.0, -3.0, 0.0, -3.0, 0.0}, 2},
                                           HitCase{{0.0, -12.0, -8.0, -4.0, -12.0, -8.0, -12.0}, 3}, // long release
                                           HitCase{{-3.0, -2.7, -3.1, -2.6, -3.0}, 1},               // ripple: one hit
                                           HitCase{{0.0, -0.9, -0.2, -0.9}, 0}, // never below -1 dB
                                           HitCase{{-2.0, std::nullopt, -2.0, -0.4, -2.0}, 2}));

TEST(ReductionPlot, IsAPictureOfThePlotsSize) {
    const render::StereoSignal input = sine(4800);
    render::StereoSignal output = input;
    scale(output, 1000, 3000, 0.25f);
    const std::vector<unsigned char> png = render::reductionPlotPng(measured(input, output), "tone");
    // Keeps the read position between calls, as cairo fetches the PNG piece by piece.
    struct Reader {
        const std::vector<unsigned char>& bytes;
        std::size_t position = 0;
    } reader{png};
    // On failure cairo returns a surface in an error state and not null, so the calls below are
    // valid either way.
    cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto& from = *static_cast<Reader*>(closure);
            // position does not pass the size, so the subtraction cannot wrap. A PNG cut short
            // ends in a read error, which the surface's status then shows.
            if (from.bytes.size() - from.position < length) {
                return CAIRO_STATUS_READ_ERROR;
            }
            std::copy_n(from.bytes.begin() + static_cast<std::ptrdiff_t>(from.position), length, data);
            from.position += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), render::plotWidth);
    EXPECT_EQ(cairo_image_surface_get_height(picture), render::plotHeight);
    cairo_surface_destroy(picture);
}

} // namespace
