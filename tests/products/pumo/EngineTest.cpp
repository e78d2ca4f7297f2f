// The ducker's audio through the real module: ducking, mixing, sending and
// the bus between instances in one process and in two.
#include "tests/host/ChildProgram.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/SendersInTurn.h"
#include "tests/products/pumo/engine/BusFixture.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace bustest = qop::bustest;
using bustest::peek;
using bustest::poke;
using pumotest::kicks;
using pumotest::pumoId;
using pumotest::pumoModule;
using qop::BusMapping;

// The position of each name is the id sent to the module, from Mode at 0 to Lookahead at 9, so
// inserting or reordering one redirects every event after it.
enum : clap_id { Mode, Depth, Sensitivity, Release, Source, SendTo, Mute, Mix, Delta, Lookahead };
// Letters count from 0 in SendTo but from 2 in Source, after the sidechain and the input: SendTo 0
// meets sourceA, SendTo 1 meets sourceB.
constexpr double duckMode = 0, sendMode = 1, sourceSidechain = 0, sourceInput = 1, sourceA = 2, sourceB = 3;
constexpr std::uint32_t block = 512;
// The two-sender test counts the peer's peaks in turns of turnFrames, so one run here must be
// exactly one turn.
static_assert(block == pumotest::turnFrames);

// One activated instance with its own buffers; parameters arrive as host
// events. Without a timeline here, it reads the newest peaks at once
// (LookaheadTest plays letters with lookahead).
class Instance {
public:
    // Each entry of inputs is the channel count of one input port: {2, 2} adds a stereo sidechain
    // to the main input, {2, 1} a mono one, and {2} has no sidechain port at all.
    explicit Instance(std::vector<std::uint32_t> inputs = {2, 2})
        : plugin_(pumoModule(), host_, pumoId), buffers_(inputs, {2}, block) {
        testhost::InputEvents withoutLookahead;
        withoutLookahead.paramValue(0, Lookahead, 0);
        testhost::OutputEvents out;
        // The flush delivers the change without a process call and before activation, so lookahead
        // is already off in the first block.
        plugin_.ext<clap_plugin_params>(CLAP_EXT_PARAMS)
            ->flush(plugin_.get(), withoutLookahead.clapEvents(), out.clapEvents());
        plugin_.activate(48000.0);
        plugin_.startProcessing();
    }

    // Only queues the change, at frame 0 of the next run; nothing reaches the plugin before that.
    // Returns the instance so that calls chain.
    Instance& set(clap_id id, double value) {
        events_.paramValue(0, id, value);
        return *this;
    }

    // Fills the main input (and the sidechain when present) and runs one block.
    void run(const std::function<float(std::uint64_t frame)>& input,
             const std::function<float(std::uint64_t frame)>& sidechain = nullptr) {
        // Both main channels get the same sample. A sidechain function needs an instance built
        // with a second port, since inputPorts()[1] is read unchecked; without the function, that
        // port's buffers are not written here.
        for (std::uint32_t i = 0; i < block; ++i) {
            const float x = input(frame_ + i);
            buffers_.input(0, 0)[i] = x;
            buffers_.input(0, 1)[i] = x;
            if (sidechain)
                for (std::size_t c = 0; c < buffers_.inputPorts()[1].channel_count; ++c)
                    buffers_.input(1, c)[i] = sidechain(frame_ + i);
        }
        testhost::OutputEvents out;
        testhost::process(plugin_, block, buffers_, events_, out);
        // Each queued change is sent once. The frame count runs on, so signals continue across
        // blocks: the second run starts at frame 512. Instances stay aligned only if they are run
        // equally often.
        events_.clear();
        frame_ += block;
    }

    float out(std::uint32_t i, std::size_t channel = 0) { return buffers_.output(0, channel)[i]; }
    float in(std::uint32_t i) { return buffers_.input(0, 0)[i]; }

private:
    // The plugin is built on this host, so the host is declared first and destroyed last.
    testhost::TestHost host_;
    testhost::TestPlugin plugin_;
    testhost::ProcessBuffers buffers_;
    testhost::InputEvents events_;
    std::uint64_t frame_ = 0;
};

float tone(std::uint64_t frame) {
    return 0.5f * std::sin(2.0f * 3.14159265f * 100.0f * static_cast<float>(frame) / 48000.0f);
}
float silence(std::uint64_t) {
    return 0.0f;
}
// A steady 0.25 makes the gain readable from the output alone: full ducking by 12 dB leaves about
// 0.063.
float constant(std::uint64_t) {
    return 0.25f;
}

// The factor is ln(10) / 20, which turns decibels into a linear gain: -12 gives about 0.251 and -6
// about 0.501.
float depthGain(float depthDb) {
    return std::exp(depthDb * 0.11512925f);
}

class EngineTest : public ::testing::Test {
protected:
    // Built before the test body runs, so every instance a test creates comes after it.
    pumotest::UniqueBus bus{"engine"};
};

TEST_F(EngineTest, SteadyToneOnItsOwnInputSettlesAtTheDepth) {
    Instance duck;
    duck.set(Source, sourceInput).set(Depth, -12);
    // 40 blocks are 20480 frames, about 427 ms, for the gain to settle before the last block is
    // measured.
    for (int b = 0; b < 40; ++b)
        duck.run(constant);
    EXPECT_NEAR(duck.out(100) / duck.in(100), depthGain(-12.0f), 1e-5f);
    EXPECT_EQ(duck.out(100), duck.out(100, 1));
}

TEST_F(EngineTest, MixZeroGivesTheInputAndDeltaGivesWetMinusDry) {
    Instance dry, wet, delta;
    dry.set(Source, sourceInput).set(Mix, 0);
    wet.set(Source, sourceInput);
    delta.set(Source, sourceInput).set(Delta, 1);
    // All three get the same tone for the same number of blocks, so their outputs can be compared
    // sample by sample.
    for (int b = 0; b < 60; ++b) {
        dry.run(tone);
        wet.run(tone);
        delta.run(tone);
    }
    for (std::uint32_t i = 0; i < block; i += 37) {
        EXPECT_EQ(dry.out(i), dry.in(i)) << i;
        EXPECT_EQ(delta.out(i), wet.out(i) - wet.in(i)) << i;
    }
    // Shows that the wet signal really was ducked; with a gain of 1 the delta would be zero and
    // the checks above would prove little. Frame 3 of the last block is frame 30211, where the
    // tone is near -0.19, well away from a zero crossing.
    EXPECT_LT(std::fabs(wet.out(3)), std::fabs(wet.in(3)));
}

TEST_F(EngineTest, SidechainWithoutASidechainIsTheInput) {
    Instance unplugged({2}), input({2});
    unplugged.set(Source, sourceSidechain);
    input.set(Source, sourceInput);
    for (int b = 0; b < 20; ++b) {
        unplugged.run(kicks);
        input.run(kicks);
        for (std::uint32_t i = 0; i < block; i += 17)
            ASSERT_EQ(unplugged.out(i), input.out(i));
    }
}

TEST_F(EngineTest, SidechainDucksTheTrack) {
    Instance duck({2, 1});
    duck.set(Source, sourceSidechain);
    duck.run(constant, kicks); // 10 ms into the first kick
    // Frame 500 must already be within 1 dB of the default depth of -12: below about 0.07 for an
    // input of 0.25.
    EXPECT_LT(duck.out(500), 0.25f * depthGain(-11.0f));
}

TEST_F(EngineTest, SenderDrivesTheDuckerOnItsLetter) {
    Instance send, duckA, duckB;
    send.set(Mode, sendMode).set(SendTo, 0);
    duckA.set(Source, sourceA);
    duckB.set(Source, sourceB);
    float deepest = 1.0f;
    for (int b = 0; b < 40; ++b) {
        // The sender runs first in each round, so its peaks for the block are on the bus before
        // the duckers read.
        send.run(kicks);
        duckA.run(constant);
        duckB.run(constant);
        for (std::uint32_t i = 0; i < block; ++i) {
            deepest = std::min(deepest, duckA.out(i));
            ASSERT_EQ(duckB.out(i), 0.25f);
        }
        ASSERT_EQ(send.out(7), send.in(7)); // a sender passes its track through
    }
    EXPECT_LT(deepest, 0.25f * depthGain(-11.5f));
}

TEST_F(EngineTest, MutedSenderFadesToZeroButStillDrives) {
    Instance send, duck;
    send.set(Mode, sendMode).set(Mute, 1);
    duck.set(Source, sourceA);
    send.run(constant); // reset left the fade open: mute was set by an event, not before activation
    const float afterOneBlock = send.out(block - 1);
    EXPECT_NEAR(afterOneBlock, 0.25f * std::exp(-512.0f / 960.0f), 0.01f); // 20 ms time constant
    float deepest = 1.0f;
    for (int b = 0; b < 50; ++b) { // past the second kick
        send.run(kicks);
        duck.run(constant);
        for (std::uint32_t i = 0; i < block; ++i)
            deepest = std::min(deepest, duck.out(i));
    }
    // An exponential fade alone only approaches zero: after 26112 frames, some 27 time constants,
    // a trace would remain. Equality demands that the fade really ends.
    EXPECT_EQ(send.out(block - 1), 0.0f);
    EXPECT_EQ(send.out(0), 0.0f);
    EXPECT_LT(deepest, 0.25f * depthGain(-6.0f));
}

TEST_F(EngineTest, DifferentBusesDoNotMeet) {
    Instance send;
    send.set(Mode, sendMode);
    // The order matters: the sender is created while the fixture's bus is in place, the ducker
    // after this second one. Both have the same label, yet must not share a letter.
    pumotest::UniqueBus other{"engine"};
    Instance duck;
    duck.set(Source, sourceA);
    for (int b = 0; b < 20; ++b) {
        send.run(kicks);
        duck.run(constant);
        for (std::uint32_t i = 0; i < block; i += 13)
            ASSERT_EQ(duck.out(i), 0.25f);
    }
}

TEST_F(EngineTest, SenderInAnotherProcessDrivesTheDucker) {
    Instance duck;
    duck.set(Source, sourceA);
    duck.run(constant); // claims its place on the letter first
    // A process of its own, with its own instance and mapping of the bus.
    ASSERT_EQ(testhost::runProgram(PUMO_BUS_PEER_PATH, {"send", bus.name()}), 0);
    duck.run(constant);
    EXPECT_LT(duck.out(block - 1), 0.25f * depthGain(-6.0f));
}

// Two senders on one letter take turns block by block, the second in a
// process of its own. A ducker on the letter hears both: it renders exactly
// as one on another letter whose only sender sends the louder of the two.
TEST_F(EngineTest, TwoSendersOnOneLetterDuckAsTheLouderOfThem) {
    constexpr int blocks = 200; // five kicks
    // A silent peer must not hide the kicks of the other sender, and a peer with kicks between
    // them must add its own.
    for (const char* peerSends : {"silence", "offbeat-kicks"}) {
        const pumotest::UniqueBus turns{"turns"}; // sequences from 0
        const BusMapping watch = BusMapping::open(turns.name());
        ASSERT_NE(watch.block(), nullptr);
        Instance send, duck, alone, duckOnAlone;
        send.set(Mode, sendMode);
        duck.set(Source, sourceA);
        alone.set(Mode, sendMode).set(SendTo, 1);
        duckOnAlone.set(Source, sourceB);
        const auto louder = [theirs = pumotest::peerSignal(peerSends)](std::uint64_t frame) {
            return std::max(std::fabs(kicks(frame)), std::fabs(theirs(frame)));
        };
        // Starts as a failure, so only a peer that ran and returned 0 passes. It is read after the
        // join, when the thread no longer writes it.
        int peerResult = -1;
        // runProgram waits for the peer to end, so it needs a thread. If an assertion leaves the
        // loop early, the jthread joins on destruction, before the variables it uses go away.
        std::jthread peer([&] {
            peerResult = testhost::runProgram(PUMO_BUS_PEER_PATH,
                                              {"send-in-turn", turns.name(), peerSends, std::to_string(blocks)});
        });
        float deepest = 1.0f;
        for (std::uint64_t b = 0; b < blocks; ++b) {
            send.run(kicks);
            // Both senders add to the same letter, so after block b it holds 2b + 2 turns: two
            // after block 0, four after block 1. The ducker must not run before the peer's turn is
            // in, or it would hear one sender only.
            ASSERT_TRUE(pumotest::waitForPeaks(watch, 0, (2 * b + 2) * pumotest::peaksPerTurn))
                << "the peer's turn " << b << " with " << peerSends;
            duck.run(constant);
            alone.run(louder);
            duckOnAlone.run(constant);
            for (std::uint32_t i = 0; i < block; ++i) {
                ASSERT_EQ(duck.out(i), duckOnAlone.out(i)) << "block " << b << " frame " << i << " with " << peerSends;
                deepest = std::min(deepest, duck.out(i));
            }
        }
        peer.join();
        EXPECT_EQ(peerResult, 0);
        EXPECT_LT(deepest, 0.25f * depthGain(-11.5f));
    }
}

TEST_F(EngineTest, NonFiniteInputNeverLatches) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Instance duck({2, 2});
    duck.set(Source, sourceSidechain);
    // Both bad samples fall in the first block and reach only the detector. The track itself is
    // constant, so a non-finite output later could come only from the gain.
    duck.run(constant, [&](std::uint64_t f) { return f == 10 ? inf : f == 20 ? nan : kicks(f); });
    for (int b = 0; b < 4; ++b)
        duck.run(constant, kicks);
    for (std::uint32_t i = 0; i < block; ++i)
        ASSERT_TRUE(std::isfinite(duck.out(i))) << i;
    EXPECT_LT(duck.out(100), 0.25f * depthGain(-6.0f)); // still ducking on the kicks

    Instance own;
    own.set(Source, sourceInput);
    // Here the bad samples are in the track itself, so only the following, clean block is checked.
    own.run([&](std::uint64_t f) { return f == 5 ? inf : f == 6 ? -nan : constant(f); });
    own.run(constant);
    for (std::uint32_t i = 0; i < block; ++i)
        ASSERT_TRUE(std::isfinite(own.out(i))) << i;
}

// One absurd sample (a glitch, a bad sample in a file) or one forged value
// on the bus, between two kicks: every kick after it still ducks at full
// depth, wherever the detector takes its level from.
TEST_F(EngineTest, OneSpikeNeverDisablesDucking) {
    enum class Path { Input, Sidechain, Sender, ForgedOnTheBus };
    const struct {
        Path path;
        float spike;
    } cases[] = {{Path::Input, 1e30f},           {Path::Input, 1000.0f}, {Path::Sidechain, 1e30f},
                 {Path::Sidechain, FLT_MAX},     {Path::Sender, 1e30f},  {Path::Sender, 1000.0f},
                 {Path::ForgedOnTheBus, FLT_MAX}};
    // The spike lands at frame 96 of the block that starts at 59904, the only block in which the
    // forging branch below runs.
    constexpr std::uint64_t spikeFrame = 60000; // 1.25 s: after the third kick
    constexpr int beats = 12;
    const BusMapping forger = BusMapping::open(bus.name());
    ASSERT_NE(forger.block(), nullptr);
    for (const auto& c : cases) {
        const std::function<float(std::uint64_t)> withSpike = [&](std::uint64_t frame) {
            return frame == spikeFrame ? c.spike : kicks(frame);
        };
        const std::function<float(std::uint64_t)> plain = kicks;
        Instance send, duck({2, 2});
        send.set(Mode, sendMode);
        duck.set(Source, c.path == Path::Input ? sourceInput : c.path == Path::Sidechain ? sourceSidechain : sourceA);
        std::vector<float> deepestDb(beats, 0.0f);
        for (std::uint64_t start = 0; start < beats * pumotest::kickSpacing; start += block) {
            send.run(c.path == Path::Sender ? withSpike : plain);
            if (c.path == Path::ForgedOnTheBus && start <= spikeFrame && spikeFrame < start + block) {
                // Forges a peak as the next in sequence: the entry is written first, tagged with
                // its number and holding the float's raw bits, and only then does the counter move
                // to cover it. The sender has finished its block, so nothing else writes to the
                // letter meanwhile.
                const std::uint64_t next = peek<std::uint64_t>(forger.block(), bustest::channelAt(0));
                poke(forger.block(), bustest::entryAt(0, next),
                     bustest::taggedEntry(next, std::bit_cast<std::uint32_t>(c.spike)));
                poke<std::uint64_t>(forger.block(), bustest::channelAt(0), next + 1);
            }
            if (c.path == Path::Input)
                duck.run(withSpike);
            else
                duck.run(constant, c.path == Path::Sidechain ? withSpike : plain);
            // The last block may run past the last beat.
            for (std::uint32_t i = 0; i < block && start + i < beats * pumotest::kickSpacing; ++i)
                if (std::fabs(duck.in(i)) > 0.01f && start + i != spikeFrame) {
                    // Keeps the lowest gain for each beat separately, so one kick that fails to
                    // duck is not masked by the others. Near-silent samples are left out because
                    // their ratio is meaningless or undefined, and the spike because it is not
                    // part of a kick.
                    float& deepest = deepestDb[(start + i) / pumotest::kickSpacing];
                    deepest = std::min(deepest, 20.0f * std::log10(duck.out(i) / duck.in(i)));
                }
        }
        // The first kick can come before a letter's first read.
        for (int beat = 1; beat < beats; ++beat)
            EXPECT_LT(deepestDb[beat], -11.9f)
                << "kick " << beat << ", path " << static_cast<int>(c.path) << ", spike " << c.spike;
    }
}

TEST_F(EngineTest, DepthZeroLeavesTheSoundAlone) {
    Instance duck;
    // At 0 dB the output must equal the input exactly, even while loud kicks drive the detector.
    duck.set(Source, sourceInput).set(Depth, 0);
    for (int b = 0; b < 10; ++b) {
        duck.run(kicks);
        for (std::uint32_t i = 0; i < block; i += 11)
            ASSERT_EQ(duck.out(i), duck.in(i));
    }
}

TEST_F(EngineTest, SilentTrackStaysSilentAndUnducked) {
    Instance duck;
    // No instance sends on A in this test, so the ducker listens to an empty letter.
    duck.set(Source, sourceA);
    for (int b = 0; b < 5; ++b)
        duck.run(silence);
    EXPECT_EQ(duck.out(0), 0.0f);
}

} // namespace
