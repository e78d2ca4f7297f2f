// Audio through Pumo.vst3 as a VST3 host plays it: the kick on the sidechain
// ducks the bass, an inactive sidechain is none, every block sounds exactly
// as through Pumo.clap given the same input and the same changes at the same
// offsets, and a letter sent from another process ducks it.
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/ChildProgram.h"
#include "tests/lv2/Signals.h"
#include "tests/products/pumo/LetterSender.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/engine/UniqueBus.h"
#include "tests/vst3_host/Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using lv2test::bass;
using lv2test::framesPerKick;
using lv2test::gainOfDecibels;
using lv2test::kick;
using vst3test::Plugin;

constexpr std::int32_t maxFrames = 4096;

double normalised(const Plugin& plugin, qop::ParamId id, double plain) {
    return plugin.controller()->plain_parameter_to_normalised(plugin.controllerObject(), id, plain);
}

double plainOf(const Plugin& plugin, qop::ParamId id, double value) {
    return plugin.controller()->normalised_parameter_to_plain(plugin.controllerObject(), id, value);
}

void fill(vst3test::Audio& audio, std::uint64_t start, std::int32_t frames) {
    for (std::int32_t i = 0; i < frames; ++i) {
        audio.input(0)[i] = audio.input(1)[i] = bass(start + static_cast<std::uint64_t>(i));
        audio.sidechain(0)[i] = audio.sidechain(1)[i] = kick(start + static_cast<std::uint64_t>(i));
    }
}

// Output over input, per block of 10 ms, over four kicks.
std::vector<float> blockGains(Plugin& plugin, double depth) {
    vst3test::Audio audio(maxFrames);
    vst3test::ParamChanges changes;
    changes.add(qop::Source, 0, normalised(plugin, qop::Source, 0)); // Sidechain
    changes.add(qop::Depth, 0, normalised(plugin, qop::Depth, depth));
    constexpr std::int32_t block = 480;
    std::vector<float> gains;
    for (std::uint64_t start = 0; start < 4 * framesPerKick; start += block) {
        fill(audio, start, block);
        EXPECT_EQ(plugin.process(audio.data(block, &changes)), V3_OK);
        changes.clear();
        float in = 0, out = 0;
        for (std::int32_t i = 0; i < block; ++i) {
            in = std::max(in, std::fabs(audio.input(0)[i]));
            out = std::max(out, std::fabs(audio.output(0)[i]));
        }
        gains.push_back(out / in);
    }
    return gains;
}

class Vst3RenderTest : public ::testing::Test {
protected:
    pumotest::UniqueBus bus{"vst3-render"};
};

TEST_F(Vst3RenderTest, TheKickOnTheSidechainDucksTheBass) {
    Plugin plugin;
    ASSERT_TRUE(plugin.activate(true));
    const std::vector<float> gains = blockGains(plugin, -12.0);
    constexpr std::size_t blocksPerKick = framesPerKick / 480;
    for (std::size_t hit = 1; hit < 4; ++hit) {
        EXPECT_NEAR(gains[hit * blocksPerKick + 2], gainOfDecibels(-12.0f), 0.05f) << "kick " << hit;
        EXPECT_GT(gains[hit * blocksPerKick - 1], gainOfDecibels(-1.0f)) << "back up before kick " << hit;
    }
}

// VST3 hosts connect a sidechain only once they activate its bus: until
// then, or while the host passes no such bus, Pumo listens to its own input
// as with no sidechain, whatever the sidechain's buffers hold.
TEST_F(Vst3RenderTest, AnInactiveOrAbsentSidechainIsNone) {
    struct Case {
        const char* name;
        bool active;
        bool kickInBuffers;
        bool busPassed;
    };
    const Case cases[] = {
        {"inactive, kick in its buffers", false, true, true},
        {"inactive, silent buffers", false, false, true},
        {"active, not passed", true, true, false},
    };
    std::vector<float> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin plugin;
        ASSERT_TRUE(plugin.activate(c.active));
        vst3test::Audio audio(maxFrames);
        vst3test::ParamChanges changes;
        changes.add(qop::Source, 0, normalised(plugin, qop::Source, 0)); // Sidechain
        std::vector<float> output;
        constexpr std::int32_t block = 480;
        for (std::uint64_t start = 0; start < 2 * framesPerKick; start += block) {
            fill(audio, start, block);
            if (!c.kickInBuffers)
                for (int channel = 0; channel < 2; ++channel)
                    std::fill_n(audio.sidechain(channel), block, 0.0f);
            ASSERT_EQ(plugin.process(audio.data(block, &changes, c.busPassed)), V3_OK);
            changes.clear();
            output.insert(output.end(), audio.output(0), audio.output(0) + block);
        }
        if (first.empty())
            first = output;
        else
            EXPECT_EQ(output, first);
    }
}

// The same plug-in through its CLAP module, playing the same blocks.
class ClapTwin {
public:
    ClapTwin() : plugin_(pumotest::pumoModule(), host_, pumotest::pumoId), buffers_({2, 2}, {2}, maxFrames) {
        plugin_.activate(48000.0, 1, maxFrames);
        plugin_.startProcessing();
    }

    void set(std::uint32_t offset, qop::ParamId id, double value) { events_.paramValue(offset, id, value); }

    void run(vst3test::Audio& source, std::int32_t frames) {
        for (std::size_t c = 0; c < 2; ++c) {
            std::copy_n(source.input(static_cast<int>(c)), frames, buffers_.input(0, c).begin());
            std::copy_n(source.sidechain(static_cast<int>(c)), frames, buffers_.input(1, c).begin());
        }
        testhost::OutputEvents out;
        testhost::process(plugin_, static_cast<std::uint32_t>(frames), buffers_, events_, out);
        events_.clear();
    }

    const float* out(std::size_t channel) { return buffers_.output(0, channel).data(); }

private:
    testhost::TestHost host_;
    testhost::TestPlugin plugin_;
    testhost::ProcessBuffers buffers_;
    testhost::InputEvents events_;
};

struct Change {
    std::uint64_t frame;
    qop::ParamId id;
    double normalised;
};

// Changes of every continuous parameter and of the source, at frames that fall inside blocks.
std::vector<Change> changeSchedule(std::uint64_t length) {
    std::mt19937 random(23);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    const qop::ParamId moving[] = {qop::Depth, qop::Sensitivity, qop::Release, qop::Mix};
    std::vector<Change> schedule{{0, qop::Source, 0.0}};
    std::uint64_t frame = 0;
    for (int i = 0; frame < length; ++i) {
        frame += 300 + random() % 1700;
        schedule.push_back({frame, moving[i % 4], value(random)});
        if (i % 9 == 8)
            schedule.push_back({frame + 1, qop::Source, i % 2 ? 0.2 : 0.0}); // Input, then Sidechain again
    }
    return schedule;
}

TEST_F(Vst3RenderTest, EveryBlockSoundsAsThroughTheClapModule) {
    struct Blocks {
        const char* name;
        std::uint64_t length;
        std::function<std::int32_t(std::mt19937&)> size;
    };
    const Blocks runs[] = {
        {"1 frame", framesPerKick, [](std::mt19937&) { return 1; }},
        {"16 frames", 2 * framesPerKick, [](std::mt19937&) { return 16; }},
        {"512 frames", 4 * framesPerKick, [](std::mt19937&) { return 512; }},
        {"random", 4 * framesPerKick, [](std::mt19937& r) { return static_cast<std::int32_t>(1 + r() % maxFrames); }},
    };
    for (const Blocks& blocks : runs) {
        SCOPED_TRACE(blocks.name);
        Plugin vst3;
        ASSERT_TRUE(vst3.activate(true));
        ClapTwin clap;
        vst3test::Audio audio(maxFrames);
        vst3test::ParamChanges changes;
        const std::vector<Change> schedule = changeSchedule(blocks.length);
        std::size_t next = 0;
        std::mt19937 random(5);
        for (std::uint64_t start = 0; start < blocks.length;) {
            const std::int32_t frames = blocks.size(random);
            const std::uint64_t end = start + static_cast<std::uint64_t>(frames);
            for (; next < schedule.size() && schedule[next].frame < end; ++next) {
                const Change& change = schedule[next];
                const auto offset = static_cast<std::int32_t>(change.frame - start);
                changes.add(change.id, offset, change.normalised);
                clap.set(static_cast<std::uint32_t>(offset), change.id, plainOf(vst3, change.id, change.normalised));
            }
            fill(audio, start, frames);
            ASSERT_EQ(vst3.process(audio.data(frames, &changes)), V3_OK);
            changes.clear();
            clap.run(audio, frames);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(std::memcmp(audio.output(c), clap.out(static_cast<std::size_t>(c)),
                                      static_cast<std::size_t>(frames) * sizeof(float)),
                          0)
                    << "block at " << start << ", channel " << c;
            start = end;
        }
    }
}

// A host that plays before it activates the instance gets an error, and nothing breaks.
TEST_F(Vst3RenderTest, ABlockBeforeActivationIsRefused) {
    Plugin plugin;
    vst3test::Audio audio(maxFrames);
    fill(audio, 0, 512);
    EXPECT_NE(plugin.process(audio.data(512, nullptr)), V3_OK);
    ASSERT_TRUE(plugin.activate(true));
    EXPECT_EQ(plugin.process(audio.data(512, nullptr)), V3_OK);
}

// Hosts send changes in blocks without audio.
TEST_F(Vst3RenderTest, ABlockOfNoFramesAppliesItsChanges) {
    Plugin plugin;
    ASSERT_TRUE(plugin.activate(true));
    vst3test::ParamChanges changes;
    changes.add(qop::Depth, 0, 0.25);
    v3_process_data data{};
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.input_params = changes.changes();
    ASSERT_EQ(plugin.process(data), V3_OK);
    EXPECT_DOUBLE_EQ(plugin.controller()->get_parameter_normalised(plugin.controllerObject(), qop::Depth), 0.25);
}

// Letters work across formats and processes: a CLAP instance of another
// process sends on A, and the VST3 instance listening to A ducks.
TEST_F(Vst3RenderTest, ALetterSentByAClapInstanceInAnotherProcessDucksIt) {
    constexpr std::int32_t block = 512;
    constexpr float level = 0.25f;
    Plugin plugin;
    ASSERT_TRUE(plugin.activate(false));
    vst3test::Audio audio(maxFrames);
    vst3test::ParamChanges changes;
    changes.add(qop::Source, 0, normalised(plugin, qop::Source, 2)); // A
    changes.add(qop::Lookahead, 0, 0.0);                             // no timeline here: the newest peaks at once
    const auto play = [&] {
        std::fill_n(audio.input(0), block, level);
        std::fill_n(audio.input(1), block, level);
        ASSERT_EQ(plugin.process(audio.data(block, &changes, false)), V3_OK);
        changes.clear();
    };
    play(); // takes its place on the letter first
    EXPECT_EQ(audio.output(0)[block - 1], level);
    ASSERT_EQ(testhost::runProgram(PUMO_BUS_PEER_PATH, {"send", bus.name()}), 0);
    play();
    EXPECT_LT(audio.output(0)[block - 1], level * gainOfDecibels(-6.0f));
}

// A host that plays its tracks in either order, the sender through the CLAP
// module with CLAP's transport, the ducker through Pumo.vst3 with the project
// time of VST3's process context: with Lookahead the ducker hears each kick
// at its frame whatever the order, as the ducker without lookahead after its
// sender, delayed by the latency it reports.
class LetterHost {
public:
    LetterHost(bool lookahead, bool duckerFirst) : duckerFirst_(duckerFirst) {
        EXPECT_TRUE(ducker_.activate(false, 48000.0, block));
        changes_.add(qop::Lookahead, 0, lookahead ? 1.0 : 0.0); // Listen To is A
    }

    // The ducked track of a song with the first kick a quarter second in.
    std::vector<float> play(std::uint64_t frames) {
        return pumotest::playInTurn(
            sender_, [this](std::uint64_t start, std::vector<float>& ducked) { duck(start, ducked); }, duckerFirst_,
            frames, block);
    }
    std::uint32_t latency() const { return ducker_.processor()->get_latency_samples(ducker_.processorObject()); }

private:
    static constexpr std::int32_t block = 512;

    void duck(std::uint64_t start, std::vector<float>& ducked) {
        for (std::int32_t i = 0; i < block; ++i)
            audio_.input(0)[i] = audio_.input(1)[i] = bass(start + static_cast<std::uint64_t>(i));
        v3_process_context context{};
        context.state = V3_PROCESS_CTX_PLAYING;
        context.sample_rate = 48000.0;
        context.project_time_in_samples = static_cast<std::int64_t>(start);
        EXPECT_EQ(ducker_.process(audio_.data(block, &changes_, false, &context)), V3_OK);
        changes_.clear();
        ducked.insert(ducked.end(), audio_.output(0), audio_.output(0) + block);
    }

    bool duckerFirst_;
    pumotest::LetterSender sender_{block};
    Plugin ducker_;
    vst3test::Audio audio_{block};
    vst3test::ParamChanges changes_;
};

TEST_F(Vst3RenderTest, LookaheadTakesTheProjectTimeAndDucksAsAfterItsSenderInEitherOrder) {
    constexpr std::uint64_t frames = 4 * framesPerKick;
    const std::vector<float> reference = LetterHost(false, false).play(frames);
    for (const bool duckerFirst : {false, true}) {
        LetterHost host(true, duckerFirst);
        const std::vector<float> ducked = host.play(frames);
        const std::uint32_t latency = host.latency();
        ASSERT_EQ(latency, 512u + 32u); // the block and a peak's reach, in whole peaks
        for (std::size_t i = latency; i < ducked.size(); ++i)
            ASSERT_EQ(ducked[i], reference[i - latency]) << "frame " << i << (duckerFirst ? ", ducker first" : "");
    }
}

} // namespace
