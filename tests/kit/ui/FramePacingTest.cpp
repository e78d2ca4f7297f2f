// How often the editor draws its animations: every tick, unless frames are
// slow, and then about 30 a second whatever rate the host ticks at.
#include "kit/ui/FramePacing.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using kit::ui::FramePacing;

TEST(FramePacing, SlowFramesAreThinnedToAboutThirtyASecondWhateverTheHostsTick) {
    struct Case {
        const char* host;
        double tickSeconds;
        bool says; // gives its rate (LV2's ui:updateRate)
        double frameSeconds;
        int drawnOfSixtyTicks;
        int ticksPerFrame;
    };
    // With 16 ms ticks, two ticks make 32 ms, or about 31 frames a second. At a stated 30 Hz one
    // tick already lasts 33 ms, so nothing is skipped. At 15 Hz unstated, ticksPerFrame answers 2,
    // yet all 60 ticks draw because 67 ms have passed at each.
    for (const Case& c : {
             Case{"the CLAP timer, fast frames", 0.016, false, 0.002, 60, 1},
             Case{"the CLAP timer, slow frames", 0.016, false, 0.008, 30, 2},
             Case{"jalv at 30 Hz", 1.0 / 30.0, true, 0.008, 60, 1},
             Case{"Qtractor's LV2 editors at 15 Hz", 1.0 / 15.0, true, 0.008, 60, 1},
             Case{"15 Hz, not said", 1.0 / 15.0, false, 0.008, 60, 2},
         }) {
        SCOPED_TRACE(c.host);
        FramePacing pacing;
        if (c.says)
            pacing.setTickSeconds(c.tickSeconds);
        // Reports a frame before the first tick, so that the loop starts with thinning already
        // decided.
        pacing.frameDrawn(c.frameSeconds);
        double lastFrame = 0.0;
        int drawn = 0;
        for (int tick = 1; tick <= 60; ++tick) {
            // Time is counted from the last drawn frame. In the slow 16 ms case tick 1 is not due,
            // tick 2 is, and so on to 30 of 60.
            const double now = tick * c.tickSeconds;
            if (!pacing.animationDue(now - lastFrame))
                continue;
            ++drawn;
            lastFrame = now;
            pacing.frameDrawn(c.frameSeconds);
        }
        EXPECT_EQ(drawn, c.drawnOfSixtyTicks);
        EXPECT_EQ(pacing.ticksPerFrame(), c.ticksPerFrame);
    }
}

TEST(FramePacing, ThinsFromSixMillisecondsAFrameUntilBelowThree) {
    FramePacing pacing;
    pacing.frameDrawn(0.005);
    EXPECT_TRUE(pacing.animationDue(0.016));
    pacing.frameDrawn(0.020); // the average passes 6 ms
    EXPECT_FALSE(pacing.animationDue(0.016));
    // These pull the average towards 4 ms, which is under the 6 ms that starts thinning but not
    // under the 3 ms that ends it.
    for (int frame = 0; frame < 10; ++frame)
        pacing.frameDrawn(0.004);
    EXPECT_FALSE(pacing.animationDue(0.016)) << "between the limits it stays thinned";
    for (int frame = 0; frame < 30; ++frame)
        pacing.frameDrawn(0.001);
    EXPECT_TRUE(pacing.animationDue(0.016));
}

TEST(FramePacing, APeriodNoHostMeansIsIgnored) {
    // NaN fails every ordered comparison, so a check that only rejects values too low or too high
    // would let it through.
    for (const double seconds :
         {0.0, -1.0, 1e-6, 5.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        FramePacing pacing;
        pacing.setTickSeconds(seconds);
        // At 8 ms a frame thinning is on, and 2 is the answer of a pacing that was never told a
        // period.
        pacing.frameDrawn(0.008);
        EXPECT_EQ(pacing.ticksPerFrame(), 2) << seconds;
    }
}

} // namespace
