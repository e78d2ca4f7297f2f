// The ducker's audio through the real module: ducking, mixing, sending and
// the bus between instances in one process and in two.
#include "tests/host/ChildProgram.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/UniqueBus.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using pumotest::pumoId;
using pumotest::pumoModule;

enum : clap_id { Mode, Depth, Sensitivity, Release, Source, SendTo, Mute, Mix, Delta };
constexpr double duckMode = 0, sendMode = 1, sourceSidechain = 0, sourceInput = 1, sourceA = 2, sourceB = 3;
constexpr std::uint32_t block = 512;

// One activated instance with its own buffers; parameters arrive as host events.
class Instance {
public:
    explicit Instance(std::vector<std::uint32_t> inputs = {2, 2})
        : plugin_(pumoModule(), host_, pumoId), buffers_(inputs, {2}, block) {
        plugin_.activate(48000.0);
        plugin_.startProcessing();
    }

    Instance& set(clap_id id, double value) {
        events_.paramValue(0, id, value);
        return *this;
    }

    // Fills the main input (and the sidechain when present) and runs one block.
    void run(const std::function<float(std::uint64_t frame)>& input,
             const std::function<float(std::uint64_t frame)>& sidechain = nullptr) {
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
        events_.clear();
        frame_ += block;
    }

    float out(std::uint32_t i, std::size_t channel = 0) { return buffers_.output(0, channel)[i]; }
    float in(std::uint32_t i) { return buffers_.input(0, 0)[i]; }

private:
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
float constant(std::uint64_t) {
    return 0.25f;
}

// A kick every half second at 48 kHz: 40 ms of a decaying 60 Hz sine.
float kicks(std::uint64_t frame) {
    const std::uint64_t t = frame % 24000;
    if (t >= 1920)
        return 0.0f;
    const float s = static_cast<float>(t) / 48000.0f;
    return 0.9f * std::exp(-s * 60.0f) * std::sin(2.0f * 3.14159265f * 60.0f * s);
}

float depthGain(float depthDb) {
    return std::exp(depthDb * 0.11512925f);
}

class EngineTest : public ::testing::Test {
protected:
    pumotest::UniqueBus bus{"engine"};
};

TEST_F(EngineTest, SteadyToneOnItsOwnInputSettlesAtTheDepth) {
    Instance duck;
    duck.set(Source, sourceInput).set(Depth, -12);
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
    for (int b = 0; b < 60; ++b) {
        dry.run(tone);
        wet.run(tone);
        delta.run(tone);
    }
    for (std::uint32_t i = 0; i < block; i += 37) {
        EXPECT_EQ(dry.out(i), dry.in(i)) << i;
        EXPECT_EQ(delta.out(i), wet.out(i) - wet.in(i)) << i;
    }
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
    EXPECT_LT(duck.out(500), 0.25f * depthGain(-11.0f));
}

TEST_F(EngineTest, SenderDrivesTheDuckerOnItsLetter) {
    Instance send, duckA, duckB;
    send.set(Mode, sendMode).set(SendTo, 0);
    duckA.set(Source, sourceA);
    duckB.set(Source, sourceB);
    float deepest = 1.0f;
    for (int b = 0; b < 40; ++b) {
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
    EXPECT_EQ(send.out(block - 1), 0.0f);
    EXPECT_EQ(send.out(0), 0.0f);
    EXPECT_LT(deepest, 0.25f * depthGain(-6.0f));
}

TEST_F(EngineTest, DifferentBusesDoNotMeet) {
    Instance send;
    send.set(Mode, sendMode);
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

TEST_F(EngineTest, NonFiniteInputNeverLatches) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Instance duck({2, 2});
    duck.set(Source, sourceSidechain);
    duck.run(constant, [&](std::uint64_t f) { return f == 10 ? inf : f == 20 ? nan : kicks(f); });
    for (int b = 0; b < 4; ++b)
        duck.run(constant, kicks);
    for (std::uint32_t i = 0; i < block; ++i)
        ASSERT_TRUE(std::isfinite(duck.out(i))) << i;
    EXPECT_LT(duck.out(100), 0.25f * depthGain(-6.0f)); // still ducking on the kicks

    Instance own;
    own.set(Source, sourceInput);
    own.run([&](std::uint64_t f) { return f == 5 ? inf : f == 6 ? -nan : constant(f); });
    own.run(constant);
    for (std::uint32_t i = 0; i < block; ++i)
        ASSERT_TRUE(std::isfinite(own.out(i))) << i;
}

TEST_F(EngineTest, DepthZeroLeavesTheSoundAlone) {
    Instance duck;
    duck.set(Source, sourceInput).set(Depth, 0);
    for (int b = 0; b < 10; ++b) {
        duck.run(kicks);
        for (std::uint32_t i = 0; i < block; i += 11)
            ASSERT_EQ(duck.out(i), duck.in(i));
    }
}

TEST_F(EngineTest, SilentTrackStaysSilentAndUnducked) {
    Instance duck;
    duck.set(Source, sourceA);
    for (int b = 0; b < 5; ++b)
        duck.run(silence);
    EXPECT_EQ(duck.out(0), 0.0f);
}

} // namespace
