#pragma once

#include <cstdint>
#include <vector>

namespace qop {

// Blends the processed signal with the dry input taken from a delay matching
// the latency (none here, so the rings hold one sample). With full mix and
// the dry weight at 1 the wet signal passes bit-exactly.
class DryWetMixer {
public:
    DryWetMixer();

    void prepare(double sampleRate, std::uint32_t latency);
    void reset(float mix, float dryWeight);
    void setTargets(float mix, float dryWeight) {
        mixTarget_ = mix;
        dryTarget_ = dryWeight;
        blend_ = blendNow();
    }
    // Both weights jump to these targets; the dry delay keeps its samples.
    void settle(float mix, float dryWeight) {
        mix_ = mixTarget_ = mix;
        dryWeight_ = dryTarget_ = dryWeight;
        blend_ = blendNow();
    }

    // Advances the smoothing by one frame.
    void step();
    // One frame of both channels; wet is the processed sample of the same input.
    float mixLeft(float input, float wet);
    float mixRight(float input, float wet);

    // A run of frames, each input frame scaled by its gain into the wet
    // signal: the same as step, mixLeft and mixRight frame by frame.
    void mix(const float* inL, const float* inR, const float* gains, float* outL, float* outR, std::uint32_t frames) {
        switch (blend_) {
        case Blend::Wet:
            mixWet(inL, inR, gains, outL, outR, frames);
            return;
        case Blend::Weighted:
            mixWeighted(inL, inR, gains, outL, outR, frames);
            return;
        case Blend::Smoothing:
            break;
        }
        mixSmoothing(inL, inR, gains, outL, outR, frames);
    }

private:
    // How a run of frames is mixed. Smoothing at its targets stays there,
    // and without a delay the dry signal is the input itself: the frames
    // need no steps, and the rings go unread (the delay changes only in
    // prepare, which clears them). Then at full mix with the dry weight at 1
    // only the wet signal counts.
    enum class Blend { Smoothing, Wet, Weighted };
    Blend blendNow() const {
        if (mix_ != mixTarget_ || dryWeight_ != dryTarget_ || dryDelay_ != 0)
            return Blend::Smoothing;
        // Written so that a mix that is no number also takes the weighted path.
        return mix_ == 1.0f && dryWeight_ == 1.0f ? Blend::Wet : Blend::Weighted;
    }
    void advance();
    float mixFrame(std::vector<float>& ring, float input, float wet) const;
    void mixWet(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                std::uint32_t frames) const;
    void mixWeighted(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                     std::uint32_t frames) const;
    void mixSmoothing(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                      std::uint32_t frames);

    float mixCoef_ = 1.0f;
    float mix_ = 0.0f;
    float mixTarget_ = 0.0f;
    float dryCoef_ = 1.0f;
    float dryWeight_ = 0.0f;
    float dryTarget_ = 0.0f;
    std::vector<float> leftRing_;
    std::vector<float> rightRing_;
    std::uint32_t dryDelay_ = 0;
    std::uint64_t writeIndex_ = 0;
    Blend blend_ = Blend::Smoothing; // blendNow(), kept wherever the weights, targets or delay change
};

} // namespace qop
