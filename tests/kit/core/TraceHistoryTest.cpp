// The display ring the engine writes and the editor reads.
#include "kit/core/TraceHistory.h"

#include "kit/core/FloatEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

// Writes count points of one frame each, point k at level k.
void writePoints(kit::TraceHistory& history, int count) {
    // At 1000 Hz a point is one frame long, which is what makes sample k become point k.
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
    // A thousandth of the rate, rounded to the nearest whole frame: 44100 gives 44.1 and so 44,
    // 1499 gives 1.499 and so 1.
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
    // Elsewhere left and right cancel to 0. Frame 70 belongs to the second point, frames 48 to 95,
    // and there the mean is (1.0 - 0.7) / 2.
    left[70] = 1.0f;
    kit::Transport transport;
    // 30 frames are fewer than the 48 of a point, so nothing is published yet, but they must count
    // towards the next feed.
    history.feed(left.data(), right.data(), 30, transport);
    EXPECT_EQ(history.writeCount(), 0u);
    transport.playing = true;
    transport.beats = 2.0;
    history.feed(left.data() + 30, right.data() + 30, 70, transport);
    ASSERT_EQ(history.writeCount(), 2u);
    EXPECT_EQ(history.point(0).min, 0.0f);
    EXPECT_EQ(history.point(0).max, 0.0f);
    // A point carries the beat of its first frame, reckoned from the block in which it ends. This
    // one ends 18 frames into a block starting at beat 2, so it began 30 frames earlier: 30 /
    // 24000 of a beat, which gives 1.99875.
    EXPECT_DOUBLE_EQ(history.point(0).beat, 2.0 + (18.0 - 48.0) * 120.0 / (48000.0 * 60.0));
    EXPECT_EQ(history.point(1).max, (1.0f - 0.7f) * 0.5f);
}

// Of a full ring, the slot the writer fills next holds the oldest point and
// is not trusted; the 8191 after it are.
TEST(TraceHistory, OnlyTheNewest8191PointsReadIntact) {
    kit::TraceHistory history;
    writePoints(history, 10000);
    ASSERT_EQ(history.writeCount(), 10000u);
    // The newest 8191 of 10000 points start at 10000 - 8191 = 1809.
    EXPECT_EQ(kit::TraceHistory::oldestIntact(10000), 1809u);
    EXPECT_FALSE(history.intactPoint(1808));
    ASSERT_TRUE(history.intactPoint(1809));
    EXPECT_EQ(history.intactPoint(1809)->max, 1809.0f);
    EXPECT_EQ(history.intactPoint(9999)->min, 9999.0f);
    EXPECT_EQ(history.point(1808).max, 1808.0f); // still there, but next in line for the writer

    kit::TraceHistory young;
    // While fewer than 8192 points are written, none is lost and the oldest stays 0. The 8192nd
    // fills the ring and puts point 0 next in line for overwriting.
    writePoints(young, 8190);
    EXPECT_EQ(kit::TraceHistory::oldestIntact(8190), 0u);
    EXPECT_TRUE(young.intactPoint(0));
    EXPECT_EQ(kit::TraceHistory::oldestIntact(8191), 0u);
    EXPECT_EQ(kit::TraceHistory::oldestIntact(8192), 1u);
}

// The feed written out frame by frame from its definition.
class ReferenceTrace {
public:
    // The lower bound of 1 matters: with 0, the count in feed would not match after a frame, and
    // no point would be finished.
    explicit ReferenceTrace(double sampleRate)
        : sampleRate_(sampleRate),
          samplesPerPoint_(std::max<std::uint32_t>(static_cast<std::uint32_t>(std::lround(sampleRate * 0.001)), 1)) {}

    void feed(const float* left, const float* right, std::uint32_t frames, const kit::Transport& transport) {
        // Tempo is in beats per minute, hence the 60: at 120 BPM and 48000 Hz a frame is 1/24000
        // of a beat.
        const double beatsPerFrame = transport.playing ? transport.tempo / (sampleRate_ * 60.0) : 0.0;
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float mono = (left[i] + right[i]) * 0.5f;
            // The first frame of a point sets both extremes, so nothing of the point before it
            // carries over.
            if (pending_ == 0) {
                min_ = max_ = mono;
            } else {
                // The order of the arguments decides the bits. On a tie std::min and std::max
                // return the first one, so the newer sample wins: with 0.0 held and -0.0 coming
                // in, both extremes become -0.0.
                min_ = std::min(mono, min_);
                max_ = std::max(mono, max_);
            }
            if (++pending_ != samplesPerPoint_)
                continue;
            // i + 1 frames of this block are used up when the point ends; taking off its length
            // gives its first frame, negative if it began in an earlier block. A stopped transport
            // gives -1 in place of a beat.
            const double beat =
                transport.playing
                    ? (static_cast<double>(i + 1) - static_cast<double>(samplesPerPoint_)) * beatsPerFrame +
                          transport.beats
                    : -1.0;
            points.push_back({min_, max_, beat});
            pending_ = 0;
        }
    }

    std::vector<kit::TracePoint> points;

private:
    double sampleRate_;
    std::uint32_t samplesPerPoint_;
    // Frames gathered for the point under way. It outlives a feed together with min_ and max_, so
    // that points can straddle blocks.
    std::uint32_t pending_ = 0;
    float min_ = 0.0f, max_ = 0.0f;
};

// Compares stricter than ==: zeros of different sign differ, and a NaN matches itself if its bits
// are the same. Types of other sizes than 4 or 8 bytes do not compile, as bit_cast needs equal
// sizes.
template <typename T> auto bitsOf(T value) {
    return std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(value);
}

// Material whose extremes are ties of different bits (zeros of both signs,
// denormals that flushing makes zeros), NaNs and infinities among ordinary
// values, and runs of one value.
std::vector<float> trickyMaterial(std::mt19937& rng, std::size_t frames) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // About 1.4e-42, still far below the smallest normal float of about 1.2e-38.
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    // The order counts: the first kind of material below draws from indexes 0 to 3, which must
    // stay the zeros and denormals.
    const std::array special{0.0f,    -0.0f,    denormal, -denormal, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                             1.0e38f, -1.0e38f, 0.25f,    -0.25f};
    std::vector<float> out(frames);
    int kind = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // 37 frames divide none of the point lengths 44, 48 and 96, so the material also changes
        // in the middle of points.
        if (i % 37 == 0)
            kind = std::uniform_int_distribution<int>(0, 5)(rng);
        const auto pick = [&] {
            return special[std::uniform_int_distribution<std::size_t>(0, special.size() - 1)(rng)];
        };
        switch (kind) {
        case 0: // signed zeros and denormals only
            out[i] = special[std::uniform_int_distribution<std::size_t>(0, 3)(rng)];
            break;
        case 1: // anything special now and then
            out[i] =
                std::bernoulli_distribution(0.05)(rng) ? pick() : std::uniform_real_distribution<float>(-1, 1)(rng);
            break;
        case 2: // non-negative, touching zero
            out[i] = std::bernoulli_distribution(0.2)(rng) ? 0.0f : std::uniform_real_distribution<float>(0, 1)(rng);
            break;
        case 3: // one value held
            // Frame 0 is a multiple of 37 and takes a fresh value, so out[i - 1] does not reach
            // before the start.
            out[i] = i % 37 == 0 ? pick() : out[i - 1];
            break;
        default:
            out[i] = std::uniform_real_distribution<float>(-1, 1)(rng);
        }
    }
    return out;
}

TEST(TraceHistory, PointsAsIfFedFrameByFrame) {
    for (const bool flushToZero : {true, false}) {
        for (const double rate : {1000.0, 44100.0, 48000.0, 96000.0}) {
            // Rate and mode make the seed, so a failure can be repeated while each combination
            // gets material of its own.
            std::mt19937 rng(static_cast<std::uint32_t>(rate) + flushToZero);
            // Held until the end of the pass, so the history and the reference compute in the same
            // floating-point mode.
            std::optional<kit::DenormalGuard> denormals;
            if (flushToZero)
                denormals.emplace();
            kit::TraceHistory history;
            history.prepare(rate);
            ReferenceTrace reference(rate);
            kit::Transport transport;
            for (int block = 0; block < 300; ++block) {
                // Blocks much shorter than a point, one frame to either side of 48, and long ones
                // that hold many points.
                const std::array sizes{1u,  3u,  16u,  47u,
                                       48u, 49u, 512u, std::uniform_int_distribution<std::uint32_t>(1, 2000)(rng)};
                const std::uint32_t frames = sizes[static_cast<std::size_t>(block) % sizes.size()];
                const std::vector<float> left = trickyMaterial(rng, frames);
                // With equal sides the mean of x and x is x again, so special values reach the
                // extremes unmixed in about half the blocks.
                const std::vector<float> right =
                    std::bernoulli_distribution(0.5)(rng) ? left : trickyMaterial(rng, frames);
                transport.playing = block % 3 != 0;
                transport.beats = block * 0.25;
                history.feed(left.data(), right.data(), frames, transport);
                reference.feed(left.data(), right.data(), frames, transport);
            }
            ASSERT_EQ(history.writeCount(), reference.points.size());
            // The reference keeps all its points but the ring only the newest, so older ones have
            // nothing to be compared with.
            for (std::uint64_t k = kit::TraceHistory::oldestIntact(history.writeCount()); k < history.writeCount();
                 ++k) {
                const kit::TracePoint shipped = history.point(k), expected = reference.points[k];
                ASSERT_EQ(bitsOf(shipped.min), bitsOf(expected.min)) << "point " << k << " at " << rate << " Hz";
                ASSERT_EQ(bitsOf(shipped.max), bitsOf(expected.max)) << "point " << k << " at " << rate << " Hz";
                ASSERT_EQ(bitsOf(shipped.beat), bitsOf(expected.beat)) << "point " << k << " at " << rate << " Hz";
            }
        }
    }
}

} // namespace
