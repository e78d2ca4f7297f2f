#include "products/pumo/DuckGain.h"

#include "products/pumo/OnePole.h"

#include <algorithm>
#include <cmath>

namespace qop {

namespace {

constexpr double envelopeMs = 20.0;
constexpr double referenceMs = 2000.0;
constexpr double attackMs = 1.0;
// One hit counts fully at the threshold and fades out over this many dB below it.
constexpr float kneeDb = 6.0f;

float resetReference() { return static_cast<float>(std::pow(10.0, -0.6)); }

float decibels(float amplitude) { return 20.0f * std::log10(std::max(1e-9f, amplitude)); }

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
    thresholdOffset_ = 1.0f + 30.0f * static_cast<float>(sensitivityPercent / 100.0);
    releaseCoef_ = onePoleCoefficient(releaseMs / 3.0, sampleRate_);
}

float DuckGain::next(float level) {
    envelope_ = std::max(envelopeDecay_ * envelope_, level);
    reference_ = std::max({envelope_, referenceDecay_ * reference_, referenceFloor_});
    const float e = decibels(envelope_);
    const float r = decibels(reference_);
    const float amount = std::clamp((e - (r - thresholdOffset_) + kneeDb) / kneeDb, 0.0f, 1.0f);
    const float target = amount * depth_;
    const float coefficient = gainDb_ > target ? attackCoef_ : releaseCoef_;
    gainDb_ = gainDb_ + (target - gainDb_) * coefficient;
    if (gainDb_ > -0.0001f)
        gainDb_ = 0.0f;
    return gainDb_;
}

} // namespace qop
