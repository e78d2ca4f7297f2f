#include "products/pumo/DuckGain.h"

#include "products/pumo/OnePole.h"

#include <array>
#include <cmath>

namespace qop {

namespace {

constexpr double envelopeMs = 20.0;
constexpr double referenceMs = 2000.0;
constexpr double attackMs = 1.0;

float resetReference() {
    return static_cast<float>(std::pow(10.0, -0.6));
}

float decibels(float amplitude) {
    return 20.0f * std::log10(std::max(1e-9f, amplitude));
}

} // namespace

void DuckGain::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    envelopeDecay_ = 1.0f - onePoleCoefficient(envelopeMs, sampleRate);
    referenceDecay_ = 1.0f - onePoleCoefficient(referenceMs, sampleRate);
    attackCoef_ = onePoleCoefficient(attackMs, sampleRate);
    reset();
}

void DuckGain::reset() {
    envelope_ = 0.0f;
    reference_ = resetReference();
    gainDb_ = 0.0f;
}

void DuckGain::setParameters(double depthDb, double sensitivityPercent, double releaseMs) {
    depth_ = static_cast<float>(depthDb);
    fullTargetDb_ = 1.0f * depth_; // the knee's products exactly, signed zero included (see the header)
    noneTargetDb_ = 0.0f * depth_;
    thresholdOffset_ = 1.0f + 30.0f * static_cast<float>(sensitivityPercent / 100.0);
    releaseCoef_ = onePoleCoefficient(releaseMs / 3.0, sampleRate_);
    band_.setThresholdOffset(thresholdOffset_);
}

float DuckGain::kneeAmount(float envelope, float reference, float thresholdOffset) {
    const float e = decibels(envelope);
    const float r = decibels(reference);
    return std::clamp((e - (r - thresholdOffset) + kneeDb) / kneeDb, 0.0f, 1.0f);
}

void DuckGain::run(const float* levels, float* gains, std::uint32_t frames) {
    // The state in locals and the gains in dB in an array of their own,
    // which nothing else can alias: the recursion keeps its state in
    // registers. Then the exponentials, in a loop where nothing is live
    // across the calls.
    float envelope = envelope_;
    float reference = reference_;
    float gainDb = gainDb_;
    std::array<float, maxRunFrames> gainsDb;
    for (std::uint32_t i = 0; i < frames; ++i) {
        follow(levels[i], envelope, reference);
        gainDb = smoothed(gainDb, targetDb(envelope, reference));
        gainsDb[i] = gainDb;
    }
    envelope_ = envelope;
    reference_ = reference;
    gainDb_ = gainDb;
    linear_.of(gainsDb.data(), gains, frames);
}

} // namespace qop
