#pragma once

namespace qop {

// The detector and gain computer: a fast peak envelope against a slowly
// falling reference peak, and a gain in dB that falls towards the depth with
// a 1 ms attack and returns with the release. All per-sample work in f32.
class DuckGain {
public:
    void prepare(double sampleRate);
    void reset();
    // Per block: depth in dB (<= 0), sensitivity in percent, release in ms.
    void setParameters(double depthDb, double sensitivityPercent, double releaseMs);

    // One detector level (linear amplitude) in, the gain in dB out.
    float next(float level);

    float gainDb() const { return gainDb_; }
    float envelopeDecay() const { return envelopeDecay_; }
    float referenceDecay() const { return referenceDecay_; }
    float attackCoef() const { return attackCoef_; }
    float releaseCoef() const { return releaseCoef_; }
    float reference() const { return reference_; }

private:
    double sampleRate_ = 48000.0;
    float referenceFloor_ = 0.01f;
    float depth_ = -12.0f;
    float thresholdOffset_ = 16.0f;
    float releaseCoef_ = 0.0f;
    float envelope_ = 0.0f;
    float reference_ = 0.0f;
    float gainDb_ = 0.0f;
    float envelopeDecay_ = 0.0f;
    float referenceDecay_ = 0.0f;
    float attackCoef_ = 0.0f;
};

} // namespace qop
