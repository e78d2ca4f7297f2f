/*
 * Checks the generated demo tracks for their length, the timing and decay of the kick, the steady
 * level of the bass and the headroom of their sum. The tests read one set of tracks, made on first
 * use, and measure levels as the rms over a stretch of frames; a beat is 24000 frames, half a
 * second.
 */
#include "tools/render/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const render::DemoTracks& demo() {
    static const render::DemoTracks tracks = render::makeDemo();
    return tracks;
}

// first + count must not pass the end of side, and count must be above zero.
double rms(const std::vector<float>& side, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t frame = first; frame < first + count; ++frame) {
        sum += static_cast<double>(side[frame]) * side[frame];
    }
    return std::sqrt(sum / static_cast<double>(count));
}

TEST(DemoSignal, IsSixteenSecondsAt48kHz) {
    EXPECT_EQ(render::demoSampleRate, 48000);
    EXPECT_EQ(demo().kick.frames(), 16u * 48000u);
    EXPECT_EQ(demo().kick.right.size(), 16u * 48000u);
    EXPECT_EQ(demo().bass.frames(), 16u * 48000u);
    EXPECT_EQ(demo().bass.right.size(), 16u * 48000u);
}

// An onset: the first clearly audible sample after at least 100 ms of near silence.
TEST(DemoSignal, KicksOnEveryBeat) {
    const std::vector<float>& kick = demo().kick.left;
    std::vector<std::size_t> onsets;
    // Starts as if 100 ms of quiet had gone before, so that a kick at frame 0 counts as an onset.
    std::size_t quietFrames = 4800;
    for (std::size_t frame = 0; frame < kick.size(); ++frame) {
        if (std::abs(kick[frame]) > 0.01f) {
            if (quietFrames >= 4800) {
                onsets.push_back(frame);
            }
            // Zero crossings within a kick are too short to build up 4800 quiet frames, so they
            // start no new onset.
            quietFrames = 0;
        } else {
            ++quietFrames;
        }
    }
    ASSERT_EQ(onsets.size(), 32u);
    for (std::size_t beat = 0; beat < onsets.size(); ++beat) {
        EXPECT_GE(onsets[beat], beat * 24000) << beat;
        EXPECT_LT(onsets[beat], beat * 24000 + 48) << beat; // within a millisecond
    }
}

TEST(DemoSignal, KickDiesAwayWithinAQuarterSecond) {
    const std::vector<float>& kick = demo().kick.left;
    EXPECT_GT(rms(kick, 0, 2400), 0.1);
    // Exactly zero, not merely quiet, from 250 ms to the end of the beat.
    EXPECT_EQ(rms(kick, 12000, 12000), 0.0);
    EXPECT_EQ(demo().kick.left, demo().kick.right);
}

TEST(DemoSignal, BassHoldsItsLevelOnBothSides) {
    for (const std::vector<float>* side : {&demo().bass.left, &demo().bass.right}) {
        // The reference is beat 1; beats 0 and 31, the two ends of the track, are not compared
        // with it.
        const double reference = rms(*side, 24000, 24000);
        EXPECT_GT(reference, 0.05);
        for (std::size_t beat = 1; beat < 31; ++beat) {
            EXPECT_NEAR(20.0 * std::log10(rms(*side, beat * 24000, 24000) / reference), 0.0, 0.2) << beat;
        }
    }
    EXPECT_NE(demo().bass.left, demo().bass.right);
}

TEST(DemoSignal, MixStaysBelowFullScale) {
    for (std::size_t frame = 0; frame < demo().kick.frames(); ++frame) {
        ASSERT_LT(std::abs(demo().kick.left[frame] + demo().bass.left[frame]), 1.0f) << frame;
        ASSERT_LT(std::abs(demo().kick.right[frame] + demo().bass.right[frame]), 1.0f) << frame;
    }
}

} // namespace
