#pragma once

#include "products/pumo/dsp/HitBand.h"
#include "products/pumo/dsp/LinearGain.h"

#include <algorithm>
#include <cstdint>

namespace qop {

// The detector and gain computer: a fast peak envelope against a slowly
// falling reference peak, and a gain in dB that falls towards the depth with
// a 1 ms attack and returns with the release. All per-sample work in f32.
// Frames clearly inside a hit or clearly outside one are told apart without
// logarithms, with results identical to the formula in dB.
class DuckGain {
public:
    // The most frames one call of run takes.
    static constexpr std::uint32_t maxRunFrames = 256;

    void prepare(double sampleRate);
    void reset();
    // Depth in dB (<= 0), sensitivity in percent, release in ms; again after prepare, since the
    // release coefficient depends on the rate.
    void setParameters(double depthDb, double sensitivityPercent, double releaseMs);

    // One detector level (linear amplitude) in, the gain in dB out.
    float next(float level) {
        follow(level, envelope_, reference_);
        gainDb_ = smoothed(gainDb_, targetDb(envelope_, reference_));
        return gainDb_;
    }
    // A run of at most maxRunFrames: levels in, linear gains out (expf of
    // the gains in dB times ln 10 / 20), as next frame by frame.
    void run(const float* levels, float* gains, std::uint32_t frames);

    float gainDb() const { return gainDb_; }
    float envelopeDecay() const { return envelopeDecay_; }
    float referenceDecay() const { return referenceDecay_; }
    float attackCoef() const { return attackCoef_; }
    float releaseCoef() const { return releaseCoef_; }
    float reference() const { return reference_; }

private:
    // The threshold lies this far below the reference at a sensitivity of 0 %,
    // and moves this much further down by 100 %.
    static constexpr float leastThresholdOffsetDb = 1.0f;
    static constexpr float thresholdOffsetRangeDb = 30.0f;

    // The envelope: instant attack, exponential decay; the reference peak
    // above it falls slowly, down to the floor.
    void follow(float level, float& envelope, float& reference) const {
        envelope = std::max(envelopeDecay_ * envelope, level);
        reference = std::max({envelope, referenceDecay_ * reference, referenceFloor_});
    }
    float targetDb(float envelope, float reference) const {
        switch (band_.zone(envelope, reference)) {
        case HitBand::Zone::Full:
            return fullTargetDb_;
        case HitBand::Zone::None:
            return noneTargetDb_;
        case HitBand::Zone::Knee:
            break;
        }
        return kneeAmount(envelope, reference, thresholdOffset_) * depth_;
    }
    // Falls with the attack, returns with the release, and lands on 0 dB.
    float smoothed(float gainDb, float targetDb) const {
        const float coefficient = gainDb > targetDb ? attackCoef_ : releaseCoef_;
        gainDb = gainDb + (targetDb - gainDb) * coefficient;
        return gainDb > -0.0001f ? 0.0f : gainDb;
    }
    // The amount of a hit from the levels in dB; 0 to 1.
    static float kneeAmount(float envelope, float reference, float thresholdOffset);

    double sampleRate_ = 48000.0;
    float referenceFloor_ = 0.01f;
    // The parameters' values come from setParameters; until then nothing ducks.
    float depth_ = 0.0f;
    // The amount times the depth at a full hit and at none, as in the knee. Kept as
    // the products themselves, not as depth and 0: 0 x depth is -0 for a negative
    // depth, and the output stays bit-identical only with the same signed zero.
    float fullTargetDb_ = 1.0f * depth_;
    float noneTargetDb_ = 0.0f * depth_;
    float thresholdOffset_ = leastThresholdOffsetDb;
    float releaseCoef_ = 0.0f;
    float envelope_ = 0.0f;
    float reference_ = 0.0f;
    float gainDb_ = 0.0f;
    float envelopeDecay_ = 0.0f;
    float referenceDecay_ = 0.0f;
    float attackCoef_ = 0.0f;
    HitBand band_{thresholdOffset_};
    LinearGain linear_;
};

} // namespace qop
