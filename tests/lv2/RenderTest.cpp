// Audio through the LV2 bundle as a host plays it: the sidechain ducks the
// track, and every block sounds exactly as it does through Pumo.clap given
// the same input and the same values at the same block starts.
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/ChildProgram.h"
#include "tests/lv2/Lv2Host.h"
#include "tests/lv2/Signals.h"
#include "tests/products/pumo/LetterSender.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using lv2test::Sidechain;
using Signal = std::function<float(std::uint64_t)>;

// The same plug-in through its CLAP module; values arrive as events at frame 0.
class ClapTwin {
public:
    // The input layout mirrors how the LV2 instance is connected: a stereo main input, then a
    // sidechain of two channels, of one, or no second input at all. Rate and largest block match
    // the LV2 instance too, since the outputs are compared sample for sample.
    explicit ClapTwin(Sidechain sidechain)
        : plugin_(pumotest::pumoModule(), host_, pumotest::pumoId),
          buffers_(sidechain == Sidechain::Stereo     ? std::vector<std::uint32_t>{2, 2}
                   : sidechain == Sidechain::LeftOnly ? std::vector<std::uint32_t>{2, 1}
                                                      : std::vector<std::uint32_t>{2},
                   {2}, lv2test::Instance::maxFrames),
          sidechainChannels_(sidechain == Sidechain::Stereo     ? 2
                             : sidechain == Sidechain::LeftOnly ? 1
                                                                : 0) {
        plugin_.activate(48000.0, 1, lv2test::Instance::maxFrames);
        plugin_.startProcessing();
    }

    // Values wait here until the next run. At frame 0 they hold for the whole block, as a control
    // port's value does in LV2.
    void set(qop::ParamId id, double value) { events_.paramValue(0, id, value); }

    void run(std::uint64_t start, std::uint32_t frames, const Signal& input, const Signal& sidechain) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            buffers_.input(0, 0)[i] = buffers_.input(0, 1)[i] = input(start + i);
            // Without a sidechain the count is 0, so the second input, which doesn't exist then,
            // isn't touched.
            for (std::size_t c = 0; c < sidechainChannels_; ++c)
                buffers_.input(1, c)[i] = sidechain(start + i);
        }
        testhost::OutputEvents out;
        testhost::process(plugin_, frames, buffers_, events_, out);
        // Cleared so that a value is sent once; the plug-in keeps it for later blocks, as an LV2
        // port keeps its float.
        events_.clear();
    }

    float out(std::size_t channel, std::uint32_t i) { return buffers_.output(0, channel)[i]; }

private:
    // Declared before the plug-in, which is built with it and destroyed before it.
    testhost::TestHost host_;
    testhost::TestPlugin plugin_;
    testhost::ProcessBuffers buffers_;
    testhost::InputEvents events_;
    std::size_t sidechainChannels_;
};

// Signals are asked for by absolute frame, so they run on unbroken from block to block however the
// lengths vary. Both channels get the same samples.
void fill(lv2test::Instance& lv2, std::uint64_t start, std::uint32_t frames, const Signal& input,
          const Signal& sidechain) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        lv2.input(0)[i] = lv2.input(1)[i] = input(start + i);
        lv2.sidechain(0)[i] = lv2.sidechain(1)[i] = sidechain(start + i);
    }
}

class Lv2RenderTest : public ::testing::Test {
protected:
    // As a fixture member it is there before the test body makes its instances and outlasts them.
    pumotest::UniqueBus bus{"lv2-render"};
};

TEST_F(Lv2RenderTest, TheKickOnTheSidechainDucksTheBass) {
    lv2test::Instance lv2(Sidechain::Stereo);
    lv2.control(qop::Source) = 0; // Sidechain
    lv2.control(qop::Depth) = -12;
    // 480 frames are 10 ms at the instance's default 48000 Hz.
    constexpr std::uint32_t block = 480;
    std::vector<float> gains; // output over input, every 10 ms
    for (std::uint64_t start = 0; start < 4 * lv2test::framesPerKick; start += block) {
        fill(lv2, start, block, lv2test::bass, lv2test::kick);
        lv2.run(block);
        float in = 0, out = 0;
        for (std::uint32_t i = 0; i < block; ++i) {
            in = std::max(in, std::fabs(lv2.input(0)[i]));
            out = std::max(out, std::fabs(lv2.output(0)[i]));
        }
        // Peak against peak gives the block's gain without following the waveform.
        gains.push_back(out / in);
    }
    // With no latency, input and output of a block cover the same stretch of signal, so the
    // quotients above are meaningful.
    EXPECT_EQ(lv2.latency(), 0.0f);
    constexpr std::size_t blocksPerKick = lv2test::framesPerKick / block;
    // Starts at the second kick, because the first has no block before it to look at.
    for (std::size_t kick = 1; kick < 4; ++kick) {
        const std::size_t hit = kick * blocksPerKick;
        // Block hit + 2 covers 20 to 30 ms after the kick. A cut of 12 dB is a gain of about 0.25,
        // so 0.20 to 0.30 passes.
        EXPECT_NEAR(gains[hit + 2], lv2test::gainOfDecibels(-12.0f), 0.05f) << "kick " << kick;
        // The last block before the kick must have recovered to above about 0.89, which shows that
        // the gain returns between kicks.
        EXPECT_GT(gains[hit - 1], lv2test::gainOfDecibels(-1.0f)) << "back up before kick " << kick;
    }
}

// Only a rate a host can mean makes an instance (LV2 has no refused activate);
// the bounds themselves play, and duck.
TEST_F(Lv2RenderTest, OnlyASampleRateAHostCanMeanMakesAnInstance) {
    lv2test::UridMap& urids = lv2test::urids();
    const LV2_Feature map{LV2_URID__map, urids.map()};
    const LV2_Feature* features[] = {&map, nullptr};
    for (const double rate : {0.0, -48000.0, 999.0, 3.3e6, 1e300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        LilvInstance* instance = lilv_plugin_instantiate(lv2test::world().pumo(), rate, features);
        EXPECT_EQ(instance, nullptr) << rate;
        if (instance)
            lilv_instance_free(instance);
    }
    for (const double rate : {1000.0, 3.2e6}) {
        lv2test::Instance lv2(Sidechain::Stereo, rate);
        lv2.control(qop::Source) = 1; // its own input
        float lowest = 1.0f;
        for (double done = 0; done < rate; done += lv2test::Instance::maxFrames) {
            fill(
                lv2, 0, lv2test::Instance::maxFrames, [](std::uint64_t i) { return i % 64 == 0 ? 0.9f : 0.1f; },
                lv2test::kick);
            lv2.run(lv2test::Instance::maxFrames);
            const std::span<float> out = lv2.output(0);
            ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); })) << rate;
            lowest = std::min(lowest, *std::min_element(out.begin(), out.end()));
        }
        EXPECT_LT(lowest, 0.1f * 0.9f) << rate; // the hits pulled the level down
    }
}

struct Routing {
    const char* name;
    Sidechain sidechain;
    double source;
};

// Blocks of every length, with values changed at the start of some of them:
// an LV2 host and a CLAP host hear the same samples.
TEST_F(Lv2RenderTest, EveryBlockSoundsAsThroughTheClapModule) {
    const Routing routings[] = {
        {"stereo sidechain", Sidechain::Stereo, 0},
        {"left sidechain only", Sidechain::LeftOnly, 0},
        {"no sidechain connected", Sidechain::None, 0},
        {"own input", Sidechain::Stereo, 1},
    };
    // One pass is 6006 frames, so twelve give 72 blocks and 72072 frames, about 1.5 seconds. The
    // longest block stays below the 8192 frames both sides are prepared for.
    const std::uint32_t blocks[] = {64, 1, 1000, 4096, 333, 512};
    for (const Routing& routing : routings) {
        SCOPED_TRACE(routing.name);
        lv2test::Instance lv2(routing.sidechain);
        ClapTwin clap(routing.sidechain);
        lv2.control(qop::Source) = static_cast<float>(routing.source);
        clap.set(qop::Source, routing.source);
        std::uint64_t start = 0;
        int played = 0;
        for (int round = 0; round < 12; ++round) {
            for (const std::uint32_t frames : blocks) {
                // The 20th block is the second of the fourth round, the one of a single frame,
                // starting at frame 18082. The new values thus arrive in the middle of playing and
                // with the shortest block there is.
                if (++played == 20) {
                    lv2.control(qop::Depth) = -30;
                    lv2.control(qop::Release) = 40;
                    clap.set(qop::Depth, -30);
                    clap.set(qop::Release, 40);
                }
                fill(lv2, start, frames, lv2test::bass, lv2test::kick);
                lv2.run(frames);
                clap.run(start, frames, lv2test::bass, lv2test::kick);
                // Samples must be equal, not just close. ASSERT leaves the test at the first
                // difference, so its frame number shows where the two part.
                for (std::uint32_t i = 0; i < frames; ++i)
                    for (std::size_t c = 0; c < 2; ++c)
                        ASSERT_EQ(lv2.output(c)[i], clap.out(c, i)) << "frame " << start + i;
                start += frames;
            }
        }
    }
}

// Letters work across formats and processes: a CLAP instance of another
// process sends on A, and the LV2 instance listening to A ducks.
TEST_F(Lv2RenderTest, ALetterSentByAClapInstanceInAnotherProcessDucksIt) {
    constexpr std::uint32_t block = 512;
    constexpr float level = 0.25f;
    lv2test::Instance lv2(Sidechain::None);
    lv2.control(qop::Source) = 2;    // A
    lv2.control(qop::Lookahead) = 0; // no timeline here: the newest peaks at once
    const auto play = [&] {
        std::fill_n(lv2.input(0).begin(), block, level);
        std::fill_n(lv2.input(1).begin(), block, level);
        lv2.run(block);
    };
    play(); // takes its place on the letter first
    EXPECT_EQ(lv2.output(0)[block - 1], level);
    ASSERT_EQ(testhost::runProgram(PUMO_BUS_PEER_PATH, {"send", bus.name()}), 0);
    play();
    EXPECT_LT(lv2.output(0)[block - 1], level * lv2test::gainOfDecibels(-6.0f));
}

// A host that plays its tracks in either order, the sender through the
// CLAP module with the CLAP transport, the ducker through the LV2 bundle
// with time:Position: with Lookahead the ducker hears each kick at its
// frame, the host's order makes no difference, and it is the ducker without
// lookahead after its sender, delayed by the latency it reports.
class LetterHost {
public:
    LetterHost(bool lookahead, bool duckerFirst) : duckerFirst_(duckerFirst) {
        ducker_.control(qop::Source) = 2; // A
        ducker_.control(qop::Lookahead) = lookahead ? 1.0f : 0.0f;
    }

    // The ducked track of a song with the first kick a quarter second in.
    std::vector<float> play(std::uint64_t frames) {
        return pumotest::playInTurn(
            sender_, [this](std::uint64_t start, std::vector<float>& ducked) { duck(start, ducked); }, duckerFirst_,
            frames, block);
    }
    std::uint32_t latency() const { return static_cast<std::uint32_t>(ducker_.latency()); }

private:
    static constexpr std::uint32_t block = 512;

    void duck(std::uint64_t start, std::vector<float>& ducked) {
        fill(ducker_, start, block, lv2test::bass, [](std::uint64_t) { return 0.0f; });
        ducker_.position(static_cast<std::int64_t>(start), 1.0f);
        ducker_.run(block);
        ducked.insert(ducked.end(), ducker_.output(0).begin(), ducker_.output(0).begin() + block);
    }

    bool duckerFirst_;
    pumotest::LetterSender sender_{block};
    lv2test::Instance ducker_{Sidechain::None};
};

// The largest block the host's options give sets the lookahead, as a CLAP
// host's activate does; without it, the most hosts run at.
TEST_F(Lv2RenderTest, TheHostsLargestBlockSetsTheLookahead) {
    const struct {
        std::optional<std::int32_t> maxBlockLength;
        float latency;
    } hosts[] = {{512, 544.0f}, {4096, 4128.0f}, {std::nullopt, 8224.0f}, {0, 8224.0f}, {-5, 8224.0f}};
    for (const auto& host : hosts) {
        lv2test::Instance lv2(Sidechain::None, 48000.0, host.maxBlockLength);
        lv2.control(qop::Source) = 2; // A
        lv2.run(64);
        EXPECT_EQ(lv2.latency(), host.latency) << host.maxBlockLength.value_or(-1);
    }
}

TEST_F(Lv2RenderTest, LookaheadTakesTheHostsTimeAndDucksAsAfterItsSenderInEitherOrder) {
    constexpr std::uint64_t frames = 4 * lv2test::framesPerKick;
    const std::vector<float> reference = LetterHost(false, false).play(frames);
    for (const bool duckerFirst : {false, true}) {
        LetterHost host(true, duckerFirst);
        const std::vector<float> ducked = host.play(frames);
        const std::uint32_t latency = host.latency();
        // The block and a peak's reach, in whole peaks.
        ASSERT_EQ(latency, 8192u + 32u) << "LV2 announces no block size: the most hosts run at";
        for (std::size_t i = latency; i < ducked.size(); ++i)
            ASSERT_EQ(ducked[i], reference[i - latency]) << "frame " << i << (duckerFirst ? ", ducker first" : "");
    }
}

} // namespace
