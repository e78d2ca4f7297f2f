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
    leftRing_.assign(latency + 1, 0.0f);
    rightRing_.assign(latency + 1, 0.0f);
    writeIndex_ = 0;
    dryDelay_ = std::min(dryDelay_, latency);
}

void DryWetMixer::reset(float mix, float dryWeight) {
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
    writeIndex_ = (writeIndex_ + 1) % leftRing_.size();
    return mixFrame(leftRing_, input, wet);
}

float DryWetMixer::mixRight(float input, float wet) { return mixFrame(rightRing_, input, wet); }

float DryWetMixer::mixFrame(std::vector<float>& ring, float input, float wet) const {
    const std::uint64_t length = ring.size();
    ring[writeIndex_] = input;
    // Written so that a mix that is no number also takes the blending path.
    if (mix_ == 1.0f && dryWeight_ == 1.0f)
        return wet;
    const float dry = ring[(length + writeIndex_ - dryDelay_) % length];
    return (wet - dry) * mix_ + dryWeight_ * dry;
}

} // namespace qop
