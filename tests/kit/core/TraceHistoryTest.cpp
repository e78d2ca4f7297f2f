// The display ring the engine writes and the editor reads.
#include "kit/core/TraceHistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes count points of one frame each, point k at level k.
void writePoints(kit::TraceHistory& history, int count) {
    history.prepare(1000.0);
    std::vector<float> levels(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < levels.size(); ++k)
        levels[k] = static_cast<float>(k);
    history.feed(levels.data(), levels.data(), static_cast<std::uint32_t>(levels.size()), {});
}

TEST(TraceHistory, PointsPerMillisecond) {
    struct Case {
        double rate;
        std::uint32_t perPoint;
    };
    for (const Case& c : {Case{44100, 44}, Case{96000, 96}, Case{1499, 1}, Case{1000, 1}, Case{48000, 48}}) {
        kit::TraceHistory history;
        history.prepare(c.rate);
        EXPECT_EQ(history.samplesPerPoint(), c.perPoint) << c.rate;
    }
}

TEST(TraceHistory, PointsStraddleBlocksAndCarryTheBeat) {
    kit::TraceHistory history;
    history.prepare(48000.0);
    std::vector<float> left(100), right(100);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<float>(i) / 100.0f;
        right[i] = -left[i];
    }
    left[70] = 1.0f;
    kit::Transport transport;
    history.feed(left.data(), right.data(), 30, transport);
    EXPECT_EQ(history.writeCount(), 0u);
    transport.playing = true;
    transport.beats = 2.0;
    history.feed(left.data() + 30, right.data() + 30, 70, transport);
    ASSERT_EQ(history.writeCount(), 2u);
    EXPECT_EQ(history.point(0).min, 0.0f);
    EXPECT_EQ(history.point(0).max, 0.0f);
    EXPECT_DOUBLE_EQ(history.point(0).beat, 2.0 + (18.0 - 48.0) * 120.0 / (48000.0 * 60.0));
    EXPECT_EQ(history.point(1).max, (1.0f - 0.7f) * 0.5f);
}

// Of a full ring, the slot the writer fills next holds the oldest point and
// is not trusted; the 8191 after it are.
TEST(TraceHistory, OnlyTheNewest8191PointsReadIntact) {
    kit::TraceHistory history;
    writePoints(history, 10000);
    ASSERT_EQ(history.writeCount(), 10000u);
    EXPECT_EQ(kit::TraceHistory::oldestIntact(10000), 1809u);
    EXPECT_FALSE(history.intactPoint(1808));
    ASSERT_TRUE(history.intactPoint(1809));
    EXPECT_EQ(history.intactPoint(1809)->max, 1809.0f);
    EXPECT_EQ(history.intactPoint(9999)->min, 9999.0f);
    EXPECT_EQ(history.point(1808).max, 1808.0f); // still there, but next in line for the writer

    kit::TraceHistory young;
    writePoints(young, 8190);
    EXPECT_EQ(kit::TraceHistory::oldestIntact(8190), 0u);
    EXPECT_TRUE(young.intactPoint(0));
    EXPECT_EQ(kit::TraceHistory::oldestIntact(8191), 0u);
    EXPECT_EQ(kit::TraceHistory::oldestIntact(8192), 1u);
}

} // namespace
