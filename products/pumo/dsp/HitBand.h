#pragma once

#include <cmath>
#include <limits>

namespace qop {

// A level at or above the threshold (thresholdOffset dB below the reference)
// is a full hit; the hit fades out over this many dB below it.
inline constexpr float kneeDb = 6.0f;

// Where the envelope stands against the hit band, decided on amplitudes so
// that no logarithm is needed. Both edges are moved into the knee by a
// margin far wider than all the rounding of the dB arithmetic in f32 (about
// a thousandth of a dB even at the largest f32 levels): where the band says
// Full the formula in dB gives exactly 1, where it says None exactly 0.
// Only the knee and the margins around its edges need the formula itself.
class HitBand {
public:
    enum class Zone { Full, None, Knee };

    explicit HitBand(float thresholdOffsetDb) { setThresholdOffset(thresholdOffsetDb); }

    void setThresholdOffset(float thresholdOffsetDb) {
        if (thresholdOffsetDb == thresholdOffsetDb_)
            return;
        thresholdOffsetDb_ = thresholdOffsetDb;
        fullRatio_ = amplitudeRatio(-thresholdOffsetDb + marginDb);
        noneRatio_ = amplitudeRatio(-thresholdOffsetDb - kneeDb - marginDb);
    }

    Zone zone(float envelope, float reference) const {
        if (envelope >= fullRatio_ * reference)
            return Zone::Full;
        if (envelope <= noneRatio_ * reference)
            return Zone::None;
        return Zone::Knee;
    }

private:
    static constexpr double marginDb = 0.05;

    static float amplitudeRatio(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

    float thresholdOffsetDb_ = std::numeric_limits<float>::quiet_NaN(); // none yet
    float fullRatio_ = 1.0f;
    float noneRatio_ = 0.0f;
};

} // namespace qop
