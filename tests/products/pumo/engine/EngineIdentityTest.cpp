// The shipped Duck path against its frame-by-frame definition: every output
// sample, the gains' display points and the gain at each block end agree bit for bit;
// and, on material below +6 dBFS heard from one sender on a letter, against
// the original definition too.
#include "kit/core/FloatEnvironment.h"
#include "products/pumo/engine/DuckEngine.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/products/pumo/engine/EngineSignals.h"
#include "tests/products/pumo/engine/ReferenceEngine.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double sourceSidechain = 0, sourceInput = 1, sourceA = 2, sourceB = 3;
using namespace pumotest;

// The engine and its reference on the same parameters and the same input.
class Twin {
public:
    explicit Twin(double rate, pumotest::Definition definition = pumotest::Definition::Current)
        : engine_(params_, qop::busNameFromEnvironment()), reference_(definition) {
        // The reference has no lookahead: LookaheadTest holds that path to this one, delayed.
        params_.set(qop::Lookahead, 0);
        engine_.activate(rate, 0);
        reference_.activate(rate, params_);
    }

    void set(std::uint32_t id, double value) { params_.set(id, value); }
    void activate(double rate) {
        engine_.activate(rate, 0);
        reference_.activate(rate, params_);
    }
    void reset() {
        engine_.reset();
        reference_.reset(params_);
    }

    // One block through both, in place or into separate outputs; a failure
    // names the first frame that differs.
    ::testing::AssertionResult run(const Stereo& input, const Stereo* sidechain, bool inPlace,
                                   const kit::Transport& transport = {}) {
        const auto frames = static_cast<std::uint32_t>(input.frames());
        Stereo shippedIn = input, referenceIn = input;
        Stereo shippedOut(frames), referenceOut(frames);
        const auto blockOf = [&](Stereo& in, Stereo& out) {
            Stereo& target = inPlace ? in : out;
            return kit::ProcessBlock{in.left.data(),
                                     in.right.data(),
                                     target.left.data(),
                                     target.right.data(),
                                     frames,
                                     sidechain ? sidechain->left.data() : nullptr,
                                     sidechain ? sidechain->right.data() : nullptr,
                                     transport};
        };
        kit::ProcessBlock shipped = blockOf(shippedIn, shippedOut);
        const kit::ProcessBlock reference = blockOf(referenceIn, referenceOut);
        engine_.process(shipped);
        reference_.process(params_, reference);
        ++blocks_;
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (!sameBits(shipped.outL[i], reference.outL[i]) || !sameBits(shipped.outR[i], reference.outR[i]))
                return ::testing::AssertionFailure()
                       << "block " << blocks_ << " frame " << i << " of " << frames << ": " << shipped.outL[i] << ", "
                       << shipped.outR[i] << " instead of " << reference.outL[i] << ", " << reference.outR[i];
        }
        if (!sameBits(engine_.duckGain().gainDb(), reference_.gainDb()))
            return ::testing::AssertionFailure() << "block " << blocks_ << " ends at " << engine_.duckGain().gainDb()
                                                 << " dB instead of " << reference_.gainDb();
        if (auto gains = sameTrace(engine_.gainHistory(), reference_.gainPoints(), gainPointsSeen_); !gains)
            return gains << " of the gains after block " << blocks_;
        return sameTrace(engine_.traceHistory(), reference_.tracePoints(), tracePointsSeen_)
               << " after block " << blocks_;
    }

    const pumotest::ReferenceEngine& reference() const { return reference_; }

private:
    kit::ParamStore params_{qop::pumoParams};
    qop::DuckEngine engine_;
    pumotest::ReferenceEngine reference_;
    int blocks_ = 0;
    std::uint64_t tracePointsSeen_ = 0;
    std::uint64_t gainPointsSeen_ = 0;
};

class EngineIdentityTest : public ::testing::Test {
protected:
    pumotest::UniqueBus bus{"identity"};
};

// The render tool's demo, made again: a kick on every beat (a sine falling
// from 150 to 45 Hz, dying away within a quarter second) over a held chord of
// saws; four bars at 120 BPM.
struct Demo {
    Stereo kick, bass;
};

Demo makeDemo() {
    constexpr std::size_t beatFrames = 24000, beats = 16;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    Demo demo{Stereo(beatFrames * beats), Stereo(beatFrames * beats)};
    for (std::size_t frame = 0; frame < demo.kick.frames(); ++frame) {
        const double t = static_cast<double>(frame % beatFrames) / sampleRate;
        const double phase = twoPi * (45.0 * t + 105.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
        const double fade = std::clamp((0.25 - t) / 0.02, 0.0, 1.0);
        demo.kick.left[frame] = demo.kick.right[frame] =
            static_cast<float>(0.7 * std::exp(-t / 0.06) * fade * std::sin(phase));
        const double time = static_cast<double>(frame) / sampleRate;
        const auto chord = [time, twoPi](double detune) {
            double sum = 0.5 * std::sin(twoPi * 55.0 * detune * time);
            for (const double note : {55.0, 82.5, 110.0}) {
                const double cycles = note * detune * time;
                sum += 2.0 * (cycles - std::floor(cycles)) - 1.0;
            }
            return static_cast<float>(0.08 * sum);
        };
        demo.bass.left[frame] = chord(1.0 / 1.003);
        demo.bass.right[frame] = chord(1.003);
    }
    return demo;
}

Stereo slice(const Stereo& signal, std::size_t start, std::size_t frames) {
    Stereo part(frames);
    std::copy_n(signal.left.begin() + static_cast<std::ptrdiff_t>(start), frames, part.left.begin());
    std::copy_n(signal.right.begin() + static_cast<std::ptrdiff_t>(start), frames, part.right.begin());
    return part;
}

TEST_F(EngineIdentityTest, DemoSessionBySource) {
    const Demo demo = makeDemo();
    for (const auto definition : {pumotest::Definition::Current, pumotest::Definition::Original}) {
        for (const double source : {sourceInput, sourceSidechain, sourceA}) {
            Sender sender(0);
            Twin twin(sampleRate, definition);
            twin.set(qop::Source, source);
            const kit::DenormalGuard denormals;
            for (std::size_t start = 0; start + 512 <= demo.bass.frames(); start += 512) {
                const Stereo kick = slice(demo.kick, start, 512);
                sender.send(kick);
                ASSERT_TRUE(twin.run(slice(demo.bass, start, 512), &kick, false))
                    << "source " << source << (definition == pumotest::Definition::Original ? ", original" : "");
            }
        }
    }
}

// A peak, then a level held below it while the reference falls by about
// 4.3 dB a second: the level crosses the lower edge of the hit band, the
// knee and the upper edge slowly, a few thousand frames within a tenth of a
// dB of each edge, where the amplitude test and the logarithms must agree.
// The louder peak is the loudest level the detector passes.
TEST_F(EngineIdentityTest, HeldLevelsCrossTheBandEdgesSlowly) {
    for (const double sensitivity : {0.0, 37.3, 50.0, 100.0}) {
        const float offsetDb = 1.0f + 30.0f * static_cast<float>(sensitivity / 100.0);
        for (const float peak : {1.0f, 2.0f}) {
            Twin twin(sampleRate);
            twin.set(qop::Source, sourceInput);
            twin.set(qop::Sensitivity, sensitivity);
            const float held = peak * std::pow(10.0f, (-offsetDb - 6.5f) / 20.0f);
            Stereo block(480);
            block.left[0] = block.right[0] = peak;
            for (int b = 0; b < 200; ++b) { // two seconds
                for (std::size_t i = b == 0 ? 1 : 0; i < block.frames(); ++i)
                    block.left[i] = block.right[i] = held;
                ASSERT_TRUE(twin.run(block, nullptr, false)) << sensitivity << " % below a peak of " << peak;
            }
        }
    }
}

void randomParameters(Generator& random, Twin& twin) {
    if (random.chance(0.3))
        twin.set(qop::Depth, random.chance(0.1) ? 0.0 : random.uniform(-36.0, 0.0));
    if (random.chance(0.3))
        twin.set(qop::Sensitivity, random.chance(0.2) ? 100.0 * random.integer(0, 1) : random.uniform(0.0, 100.0));
    if (random.chance(0.2))
        twin.set(qop::Release, 10.0 * std::pow(100.0, random.uniform(0.0, 1.0)));
    if (random.chance(0.1))
        twin.set(qop::Mix, random.chance(0.5) ? 100.0 : random.uniform(0.0, 100.0));
    if (random.chance(0.1))
        twin.set(qop::Delta, random.integer(0, 1));
    if (random.chance(0.15))
        twin.set(qop::Source, random.integer(0, 5)); // Sidechain, Input, A..D (C and D stay silent)
}

TEST_F(EngineIdentityTest, RandomMaterialBlockSizesAndParameterChanges) {
    for (const bool flushToZero : {true, false}) {
        for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            Generator random(seed);
            const double rate = std::array{44100.0, 48000.0, 96000.0}[random.integer(0, 2)];
            // Two senders on A, whose values the ducker folds onto its blocks.
            Sender onA(0), alsoOnA(0), onB(1);
            Twin twin(rate);
            Generator::Voice track, kick, second, other;
            std::optional<kit::DenormalGuard> denormals;
            if (flushToZero)
                denormals.emplace();
            for (int b = 0; b < 500; ++b) {
                for (Generator::Voice* voice : {&track, &kick, &second, &other})
                    if (random.chance(0.25))
                        random.change(*voice, Generator::Range::Any);
                randomParameters(random, twin);
                // Now and then a while in Send mode, whose peaks join those on its letter.
                if (random.chance(0.03))
                    twin.set(qop::Mode, random.integer(0, 1));
                if (random.chance(0.05))
                    twin.set(qop::Mute, random.integer(0, 1));
                if (random.chance(0.01))
                    twin.reset();
                const std::uint32_t frames = random.blockFrames();
                const Stereo sidechain = random.render(kick, frames);
                onA.send(sidechain);
                alsoOnA.send(random.render(second, frames));
                onB.send(random.render(other, frames));
                ASSERT_TRUE(twin.run(random.render(track, frames), random.chance(0.7) ? &sidechain : nullptr,
                                     random.chance(0.3)))
                    << "seed " << seed << (flushToZero ? " with" : " without") << " flush-to-zero";
            }
        }
    }
}

// Without a level the ceiling holds back, and with one sender on a letter,
// nothing changed from the original definition.
TEST_F(EngineIdentityTest, BelowSixDbfsFromOneSenderAsOriginallyDefined) {
    for (const std::uint32_t seed : {11u, 12u, 13u}) {
        Generator random(seed);
        Sender onA(0);
        Twin twin(std::array{44100.0, 48000.0, 96000.0}[random.integer(0, 2)], pumotest::Definition::Original);
        Generator::Voice track, kick;
        const kit::DenormalGuard denormals;
        for (int b = 0; b < 500; ++b) {
            for (Generator::Voice* voice : {&track, &kick})
                if (random.chance(0.25))
                    random.change(*voice, Generator::Range::BelowSixDbfs);
            randomParameters(random, twin);
            const std::uint32_t frames = random.blockFrames();
            const Stereo sidechain = random.render(kick, frames);
            onA.send(sidechain);
            ASSERT_TRUE(
                twin.run(random.render(track, frames), random.chance(0.7) ? &sidechain : nullptr, random.chance(0.3)))
                << "seed " << seed;
        }
    }
}

// Activated again at another rate with the parameters left as they were:
// every coefficient follows the new rate.
TEST_F(EngineIdentityTest, ActivatedAgainAtAnotherRateWithTheSameParameters) {
    Generator random(31);
    Twin twin(sampleRate);
    twin.set(qop::Source, sourceInput);
    twin.set(qop::Release, 80.0);
    Generator::Voice track;
    const kit::DenormalGuard denormals;
    for (const double rate : {48000.0, 96000.0, 44100.0}) {
        twin.activate(rate);
        for (int b = 0; b < 40; ++b) {
            if (random.chance(0.25))
                random.change(track, Generator::Range::BelowSixDbfs);
            ASSERT_TRUE(twin.run(random.render(track, 512), nullptr, false)) << "at " << rate << " Hz";
        }
    }
}

// What the senders post on each letter, read back from the bus from now on.
class Posts {
public:
    Posts() : bus_(qop::BusMapping::open(qop::busNameFromEnvironment())) {
        for (int letter = 0; letter < 4; ++letter)
            readers_[letter].read(letter, buffer_.data(), 1); // from what comes next
    }

    void collect() {
        for (int letter = 0; letter < 4; ++letter) {
            const std::uint32_t count = readers_[letter].read(letter, buffer_.data(), qop::bus::entryCount);
            byLetter[letter].insert(byLetter[letter].end(), buffer_.begin(), buffer_.begin() + count);
        }
    }

    std::array<std::vector<float>, 4> byLetter;

private:
    qop::BusMapping bus_;
    std::array<qop::BusReader, 4> readers_{qop::BusReader(bus_), qop::BusReader(bus_), qop::BusReader(bus_),
                                           qop::BusReader(bus_)};
    std::array<float, qop::bus::entryCount> buffer_{};
};

// The Send path over blocks of 1, 16 and 512 frames and others: a mute that
// ramps, sits on its target or turns round mid-ramp, letters that change,
// the peaks posted and the trace of the input.
TEST_F(EngineIdentityTest, SendPathMutePeaksAndTraceAsDefined) {
    for (const bool flushToZero : {true, false}) {
        Generator random(flushToZero ? 21 : 22);
        Twin twin(std::array{44100.0, 48000.0, 96000.0}[random.integer(0, 2)]);
        twin.set(qop::Mode, 1);
        Posts posts;
        Generator::Voice kick;
        kit::Transport transport;
        transport.tempo = 128.0;
        std::optional<kit::DenormalGuard> denormals;
        if (flushToZero)
            denormals.emplace();
        for (int b = 0; b < 800; ++b) {
            if (random.chance(0.25))
                random.change(kick, Generator::Range::Any);
            if (random.chance(0.04))
                twin.set(qop::Mute, random.integer(0, 1));
            if (random.chance(0.02))
                twin.set(qop::SendTo, random.integer(0, 3));
            transport.playing = !random.chance(0.1);
            transport.beats += 0.37;
            const std::uint32_t frames = std::array{1u, 16u, 512u, random.blockFrames()}[b % 4];
            ASSERT_TRUE(twin.run(random.render(kick, frames), nullptr, random.chance(0.3), transport))
                << (flushToZero ? "with" : "without") << " flush-to-zero";
            posts.collect();
        }
        for (int letter = 0; letter < 4; ++letter) {
            std::vector<float> expected;
            for (const pumotest::ReferenceEngine::Post& post : twin.reference().posts())
                if (post.letter == letter)
                    expected.push_back(post.peak);
            const std::vector<float>& posted = posts.byLetter[letter];
            ASSERT_EQ(posted.size(), expected.size()) << "letter " << letter;
            for (std::size_t k = 0; k < posted.size(); ++k)
                ASSERT_TRUE(sameBits(posted[k], expected[k]))
                    << "letter " << letter << " peak " << k << ": " << posted[k] << " instead of " << expected[k];
        }
    }
}

} // namespace
