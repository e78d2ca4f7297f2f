#pragma once

#include <cmath>
#include <cstdint>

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
    // The same for a run of gains. Each frame is held against the one before
    // it as read back from memory, so that nothing is live across the calls.
    void of(const float* gainsDb, float* gains, std::uint32_t frames) {
        if (frames == 0)
            return;
        gains[0] = of(gainsDb[0]);
        for (std::uint32_t i = 1; i < frames; ++i)
            gains[i] = gainsDb[i] != gainsDb[i - 1] ? std::exp(gainsDb[i] * dbToLinear) : gains[i - 1];
        gainDb_ = gainsDb[frames - 1];
        gain_ = gains[frames - 1];
    }

private:
    float gainDb_ = 0.0f;
    // The gain a frame at 0 dB gets, computed as every frame's is: exp of
    // exactly what the frames compute, so the first frame's gain is theirs bit for bit.
    float gain_ = std::exp(0.0f * dbToLinear);
};

} // namespace qop
