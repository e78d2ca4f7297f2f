#include "products/pumo/dsp/DuckGain.h"

#include "kit/check/Precondition.h"
#include "products/pumo/dsp/OnePole.h"

#include <array>
#include <cmath>

namespace qop {

namespace {

constexpr double envelopeMs = 20.0;
constexpr double referenceMs = 2000.0;
constexpr double attackMs = 1.0;
// The reference peak after a reset: a kick at -12 dBFS is a full hit at once.
constexpr double resetReferenceDb = -12.0;
// The release is the time to come back most of the way (to 1/e^3, about
// 5 %): three time constants of the smoothing.
constexpr double releaseTimeConstants = 3.0;
// The quietest amplitude in dB: a silent level is -180 dB, not minus infinity.
constexpr float silentAmplitude = 1e-9f;

float resetReference() {
    return static_cast<float>(std::pow(10.0, resetReferenceDb / 20.0));
}

float decibels(float amplitude) {
    return 20.0f * std::log10(std::max(silentAmplitude, amplitude));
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
    thresholdOffset_ = leastThresholdOffsetDb + thresholdOffsetRangeDb * static_cast<float>(sensitivityPercent / 100.0);
    releaseCoef_ = onePoleCoefficient(releaseMs / releaseTimeConstants, sampleRate_);
    band_.setThresholdOffset(thresholdOffset_);
}

float DuckGain::kneeAmount(float envelope, float reference, float thresholdOffset) {
    const float e = decibels(envelope);
    const float r = decibels(reference);
    return std::clamp((e - (r - thresholdOffset) + kneeDb) / kneeDb, 0.0f, 1.0f);
}

void DuckGain::run(const float* levels, float* gains, std::uint32_t frames) {
    kit::expects(frames <= maxRunFrames);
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
