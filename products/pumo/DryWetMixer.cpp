/*
 * Smooths the mix and dry weights and blends wet samples with dry ones read back from a ring per
 * channel. For each frame the calls go step, mixLeft, mixRight: the left call moves the write
 * index that both rings share, and the right call reuses it. mix does this for a run of frames, or
 * takes a plain loop without rings once the weights have settled and there is no delay.
 */
#include "products/pumo/DryWetMixer.h"

#include "products/pumo/OnePole.h"

#include <algorithm>

namespace qop {

namespace {
constexpr double smoothingMs = 20.0;
}

DryWetMixer::DryWetMixer() : leftRing_(1, 0.0f), rightRing_(1, 0.0f) {}

void DryWetMixer::prepare(double sampleRate, std::uint32_t latency) {
    mixCoef_ = dryCoef_ = onePoleCoefficient(smoothingMs, sampleRate);
    // One element more than the latency, so the sample from latency frames ago is still there
    // after the current one is written. Latency 0 gives a ring of one.
    leftRing_.assign(latency + 1, 0.0f);
    rightRing_.assign(latency + 1, 0.0f);
    writeIndex_ = 0;
    dryDelay_ = std::min(dryDelay_, latency);
}

void DryWetMixer::reset(float mix, float dryWeight) {
    // Value and target move together, so no ramp starts from the old weights.
    mix_ = mixTarget_ = mix;
    dryWeight_ = dryTarget_ = dryWeight;
    std::fill(leftRing_.begin(), leftRing_.end(), 0.0f);
    std::fill(rightRing_.begin(), rightRing_.end(), 0.0f);
    writeIndex_ = 0;
}

void DryWetMixer::step() {
    smoothTowards(mix_, mixTarget_, mixCoef_);
    smoothTowards(dryWeight_, dryTarget_, dryCoef_);
}

float DryWetMixer::mixLeft(float input, float wet) {
    // writeIndex stays below the ring length, so one wrap replaces the modulo.
    writeIndex_ = writeIndex_ + 1 == leftRing_.size() ? 0 : writeIndex_ + 1;
    return mixFrame(leftRing_, input, wet);
}

float DryWetMixer::mixRight(float input, float wet) {
    return mixFrame(rightRing_, input, wet);
}

float DryWetMixer::mixFrame(std::vector<float>& ring, float input, float wet) const {
    const std::uint64_t length = ring.size();
    // Stored even when the wet signal passes alone, so the dry history is complete once the
    // weights move.
    ring[writeIndex_] = input;
    // Written so that a mix that is no number also takes the blending path.
    if (mix_ == 1.0f && dryWeight_ == 1.0f)
        return wet;
    // The indices are unsigned, so the length is added before subtracting: index 2, delay 5 and
    // length 8 read element 5.
    const float dry = ring[writeIndex_ >= dryDelay_ ? writeIndex_ - dryDelay_ : length + writeIndex_ - dryDelay_];
    // Dry weight 1 gives the usual blend: wet 0.2, dry 1 and mix 0.5 make 0.6. Mix 1 with dry
    // weight 0 leaves wet minus dry.
    return (wet - dry) * mix_ + dryWeight_ * dry;
}

void DryWetMixer::mix(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                      std::uint32_t frames) {
    if (!settledWithoutDelay()) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            step();
            // Both inputs are read before either output is written, as the outputs may share their
            // memory.
            const float left = inL[i];
            const float right = inR[i];
            outL[i] = mixLeft(left, left * gains[i]);
            outR[i] = mixRight(right, right * gains[i]);
        }
        return;
    }
    mixSettled(inL, inR, gains, outL, outR, frames);
}

void DryWetMixer::mixSettled(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                             std::uint32_t frames) const {
    if (mix_ == 1.0f && dryWeight_ == 1.0f) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            outL[i] = inL[i] * gains[i];
            outR[i] = inR[i] * gains[i];
        }
        return;
    }
    const float mix = mix_;
    const float dryWeight = dryWeight_;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float left = inL[i];
        const float right = inR[i];
        outL[i] = (left * gains[i] - left) * mix + dryWeight * left;
        outR[i] = (right * gains[i] - right) * mix + dryWeight * right;
    }
}

} // namespace qop
