#include "products/pumo/dsp/DryWetMixer.h"

#include "products/pumo/dsp/OnePole.h"

#include <algorithm>

#include <xmmintrin.h>

namespace qop {

namespace {

constexpr double smoothingMs = 20.0;

// Settled frames four at a time: each frame of both channels is read before
// it is written, as frame by frame, so the output may be the input. Written
// out so that no overlap checks run ahead of every loop; combine takes the
// input and its wet sample and returns the output sample, in the same
// operations for four lanes and for one.
template <typename Combine>
void mixFrames(const float* inL, const float* inR, const float* gains, float* outL, float* outR, std::uint32_t frames,
               Combine combine) {
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 gain = _mm_loadu_ps(gains + i);
        const __m128 left = _mm_loadu_ps(inL + i);
        const __m128 right = _mm_loadu_ps(inR + i);
        _mm_storeu_ps(outL + i, combine(left, _mm_mul_ps(left, gain)));
        _mm_storeu_ps(outR + i, combine(right, _mm_mul_ps(right, gain)));
    }
    for (; i < frames; ++i) {
        const __m128 gain = _mm_load_ss(gains + i);
        const __m128 left = _mm_load_ss(inL + i);
        const __m128 right = _mm_load_ss(inR + i);
        _mm_store_ss(outL + i, combine(left, _mm_mul_ss(left, gain)));
        _mm_store_ss(outR + i, combine(right, _mm_mul_ss(right, gain)));
    }
}

} // namespace

DryWetMixer::DryWetMixer() : leftRing_(1, 0.0f), rightRing_(1, 0.0f) {}

void DryWetMixer::prepare(double sampleRate, std::uint32_t latency) {
    mixCoef_ = dryCoef_ = onePoleCoefficient(smoothingMs, sampleRate);
    leftRing_.assign(latency + 1, 0.0f);
    rightRing_.assign(latency + 1, 0.0f);
    writeIndex_ = 0;
    dryDelay_ = std::min(dryDelay_, latency);
    blend_ = blendNow();
}

void DryWetMixer::reset(float mix, float dryWeight) {
    mix_ = mixTarget_ = mix;
    dryWeight_ = dryTarget_ = dryWeight;
    std::fill(leftRing_.begin(), leftRing_.end(), 0.0f);
    std::fill(rightRing_.begin(), rightRing_.end(), 0.0f);
    writeIndex_ = 0;
    blend_ = blendNow();
}

void DryWetMixer::step() {
    advance();
    blend_ = blendNow();
}

void DryWetMixer::advance() {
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
    ring[writeIndex_] = input;
    // Written so that a mix that is no number also takes the blending path.
    if (mix_ == 1.0f && dryWeight_ == 1.0f)
        return wet;
    const float dry = ring[writeIndex_ >= dryDelay_ ? writeIndex_ - dryDelay_ : length + writeIndex_ - dryDelay_];
    return (wet - dry) * mix_ + dryWeight_ * dry;
}

void DryWetMixer::mixSmoothing(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                               std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        advance();
        const float left = inL[i];
        const float right = inR[i];
        outL[i] = mixLeft(left, left * gains[i]);
        outR[i] = mixRight(right, right * gains[i]);
    }
    blend_ = blendNow();
}

void DryWetMixer::mixWet(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                         std::uint32_t frames) const {
    mixFrames(inL, inR, gains, outL, outR, frames, [](__m128, __m128 wet) { return wet; });
}

// (wet - dry) * mix + dryWeight * dry, with the input as the dry signal.
void DryWetMixer::mixWeighted(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                              std::uint32_t frames) const {
    const __m128 mix = _mm_set1_ps(mix_);
    const __m128 dryWeight = _mm_set1_ps(dryWeight_);
    mixFrames(inL, inR, gains, outL, outR, frames, [mix, dryWeight](__m128 dry, __m128 wet) {
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(wet, dry), mix), _mm_mul_ps(dryWeight, dry));
    });
}

} // namespace qop
