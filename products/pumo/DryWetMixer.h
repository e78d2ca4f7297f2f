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
    }
    // Both weights jump to these targets; the dry delay keeps its samples.
    void settle(float mix, float dryWeight) {
        mix_ = mixTarget_ = mix;
        dryWeight_ = dryTarget_ = dryWeight;
    }

    // Advances the smoothing by one frame.
    void step();
    // One frame of both channels; wet is the processed sample of the same input.
    float mixLeft(float input, float wet);
    float mixRight(float input, float wet);

    // A run of frames, each input frame scaled by its gain into the wet
    // signal: the same as step, mixLeft and mixRight frame by frame.
    void mix(const float* inL, const float* inR, const float* gains, float* outL, float* outR, std::uint32_t frames);

private:
    float mixFrame(std::vector<float>& ring, float input, float wet) const;
    // Smoothing at its targets stays there, and without a delay the dry
    // signal is the input itself: the frames need no steps, and the rings
    // go unread (the delay changes only in prepare, which clears them).
    bool settledWithoutDelay() const { return mix_ == mixTarget_ && dryWeight_ == dryTarget_ && dryDelay_ == 0; }
    void mixSettled(const float* inL, const float* inR, const float* gains, float* outL, float* outR,
                    std::uint32_t frames) const;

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
};

} // namespace qop
