/*
 * Produces repeatable random stereo blocks, feeds them to the bus through a sending engine and
 * compares results bit for bit. A test changes a voice now and then, renders it block by block,
 * and hands the blocks to a sender or to the engine it checks. All draws of a Generator come from
 * one seeded sequence, so adding, dropping or reordering a call alters everything that follows it.
 */
#pragma once

// What the engine's identity tests share with the processing frame's: stereo
// blocks, bit-exact comparisons, random material and a sender on a letter.
#include "kit/core/ParamStore.h"
#include "kit/core/TraceHistory.h"
#include "products/pumo/engine/DuckEngine.h"
#include "products/pumo/tables/PumoParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace pumotest {

// Senders run at this rate even when the engine that listens to them is activated at another.
inline constexpr double sampleRate = 48000.0;

// Both channels start out as zeros of equal length; the frame count is read from the left one
// alone.
struct Stereo {
    std::vector<float> left, right;

    explicit Stereo(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t frames() const { return left.size(); }
};

// Unlike ==, this tells -0 from +0 and accepts a NaN that matches bit for bit.
inline bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The trace points written since seen of them were compared, as far as the
// ring still holds them.
inline ::testing::AssertionResult sameTrace(const kit::TraceHistory& trace,
                                            const std::vector<kit::TracePoint>& expected, std::uint64_t& seen) {
    // Counts every point ever written, so a missing or extra one fails even after the ring has
    // dropped it.
    if (trace.writeCount() != expected.size())
        return ::testing::AssertionFailure() << trace.writeCount() << " trace points instead of " << expected.size();
    // Points overwritten since the last call are skipped: the start is the later of seen and the
    // oldest one still intact.
    for (std::uint64_t k = std::max(seen, kit::TraceHistory::oldestIntact(expected.size())); k < expected.size(); ++k) {
        const kit::TracePoint point = trace.point(k);
        if (!sameBits(point.min, expected[k].min) || !sameBits(point.max, expected[k].max) ||
            std::bit_cast<std::uint64_t>(point.beat) != std::bit_cast<std::uint64_t>(expected[k].beat))
            return ::testing::AssertionFailure()
                   << "trace point " << k << ": " << point.min << " to " << point.max << " at beat " << point.beat
                   << " instead of " << expected[k].min << " to " << expected[k].max << " at beat " << expected[k].beat;
    }
    // Moves on only after a full match; a failure leaves the caller's position where it was.
    seen = expected.size();
    return ::testing::AssertionSuccess();
}

// Random material, block sizes and parameter changes, with flush-to-zero
// as the host frame sets it and without.
enum class Material { Silence, Tone, Clicks, Noise, Denormals, NotFinite, Huge };

class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    // Four equally likely cases, from blocks of a few frames up to 3000, with the common 512 drawn
    // a quarter of the time.
    std::uint32_t blockFrames() {
        switch (integer(0, 3)) {
        case 0:
            return static_cast<std::uint32_t>(integer(1, 8));
        case 1:
            return 512;
        case 2:
            return static_cast<std::uint32_t>(integer(9, 700));
        default:
            return static_cast<std::uint32_t>(integer(700, 3000));
        }
    }

    // A voice keeps its material and level across blocks until it changes.
    struct Voice {
        Material material = Material::Silence;
        float level = 0.0f;
        // In radians, and used by tones only; the phase carries on from block to block, so a tone
        // has no break at a block edge.
        double phase = 0.0, step = 0.0;
    };

    // Any material up to +10 dBFS and beyond, or only what peaks below +6 dBFS.
    enum class Range { Any, BelowSixDbfs };

    void change(Voice& voice, Range range) {
        const bool any = range == Range::Any;
        // The cast relies on the enum's order: 0 to 5 stops at NotFinite, so a new material has to
        // go before Huge and both limits have to grow.
        voice.material = static_cast<Material>(integer(0, any ? 6 : 5)); // Huge is the last
        // Uniform in decibels, so quiet levels come as often as loud ones: -100 dB is 0.00001 and
        // 5.9 dB about 1.97, just under the 1.995 of +6 dBFS.
        voice.level = static_cast<float>(std::pow(10.0, uniform(-100.0, any ? 10.0 : 5.9) / 20.0));
        voice.step = uniform(0.001, 0.3);
    }

    Stereo render(Voice& voice, std::size_t frames) {
        Stereo out(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            out.left[i] = sample(voice);
            // About half the frames are the same in both channels; in the others a tone's phase
            // advances a second time.
            out.right[i] = chance(0.5) ? out.left[i] : sample(voice);
        }
        return out;
    }

private:
    float sample(Voice& voice) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        switch (voice.material) {
        case Material::Silence:
            return 0.0f;
        case Material::Tone:
            voice.phase += voice.step;
            return voice.level * static_cast<float>(std::sin(voice.phase));
        case Material::Clicks:
            // About one sample in 500 is a click.
            return chance(0.002) ? voice.level * static_cast<float>(uniform(-1.0, 1.0)) : 0.0f;
        case Material::Noise:
            return voice.level * static_cast<float>(uniform(-1.0, 1.0));
        case Material::Denormals:
            // Multiplied from left to right: the first product rounds to zero or to one smallest
            // denormal of either sign, and the integer scales that up to at most 2^-126, the
            // smallest normal float.
            return static_cast<float>(uniform(-1.0, 1.0)) * std::numeric_limits<float>::denorm_min() *
                   static_cast<float>(integer(1, 1 << 23));
        case Material::NotFinite:
            // The voice's level bounds only the finite samples, so infinities and NaN turn up in
            // the range below +6 dBFS too.
            if (chance(0.03))
                return std::array{inf, -inf, std::numeric_limits<float>::quiet_NaN()}[integer(0, 2)];
            return voice.level * static_cast<float>(uniform(-1.0, 1.0));
        case Material::Huge:
            // Ignores the voice's level; squaring most of these values overflows a float.
            return static_cast<float>(uniform(-1.0, 1.0)) * 1.0e36f;
        }
        return 0.0f;
    }

    std::mt19937 rng_;
};

// A sender on a letter, so that a letter source has values to read.
class Sender {
public:
    // The bus name is read from the environment here, so a sender meets the engine under test only
    // if both are built while the same name is set.
    explicit Sender(double letter) : engine_(params_, qop::busNameFromEnvironment()) {
        params_.set(qop::Mode, 1);
        params_.set(qop::SendTo, letter);
        engine_.activate(sampleRate, 0);
    }
    // Call it before the listening engine processes its block, so that the peaks are there to
    // read; the audio output is thrown away.
    void send(const Stereo& signal) {
        Stereo out(signal.frames());
        engine_.process({signal.left.data(),
                         signal.right.data(),
                         out.left.data(),
                         out.right.data(),
                         static_cast<std::uint32_t>(signal.frames()),
                         nullptr,
                         nullptr,
                         {}});
    }

private:
    // Declared before the engine, whose constructor takes it: members are built in this order.
    kit::ParamStore params_{qop::pumoParams};
    qop::DuckEngine engine_;
};

} // namespace pumotest
