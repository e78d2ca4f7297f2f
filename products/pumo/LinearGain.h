#pragma once

#include <cmath>

namespace qop {

inline constexpr float dbToLinear = 0.11512925f; // ln 10 / 20

// The linear gain of a gain in dB, worked out again only when the gain in dB
// moved: while it holds (at 0 dB or settled at the depth) no exponential is
// needed, and the same input gives the same expf result.
class LinearGain {
public:
    float of(float gainDb) {
        if (gainDb != gainDb_) {
            gainDb_ = gainDb;
            gain_ = std::exp(gainDb * dbToLinear);
        }
        return gain_;
    }

private:
    float gainDb_ = 0.0f;
    float gain_ = std::exp(0.0f * dbToLinear);
};

} // namespace qop
