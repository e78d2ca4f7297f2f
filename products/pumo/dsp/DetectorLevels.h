#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include <xmmintrin.h>

namespace qop {

// No detector level is louder than +6 dBFS. The reference peak follows the
// loudest level and falls by about 4.3 dB a second, so one absurd sample (a
// glitch, a bad sample in a file, a forged bus value) would otherwise hold
// the threshold above every kick for minutes. From the ceiling the reference
// is back at a kick of 0 dBFS in about a second and a half. Material below
// +6 dBFS never reaches it.
inline constexpr float detectorCeiling = 2.0f;

// What a magnitude counts for: NaN and infinities as silence, so that
// nothing latches, and anything louder than the ceiling as the ceiling.
// Capped first in the form of the processor's minimum, which takes a NaN
// to the ceiling, so that a run of levels vectorises; a NaN is then dropped.
inline float detectorLevel(float magnitude) {
    const float capped = magnitude < detectorCeiling ? magnitude : detectorCeiling;
    return magnitude <= std::numeric_limits<float>::max() ? capped : 0.0f;
}

// The detector level of each frame: the louder channel's magnitude.
// Written as a plain loop over a run of frames so that it vectorises.
inline void channelLevels(const float* left, const float* right, float* levels, std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i)
        levels[i] = detectorLevel(std::max(std::fabs(right[i]), std::fabs(left[i])));
}

// The same level over a run of frames, four at a time: a run is mostly
// short, and this has next to nothing to set up.
inline void fillLevel(float* levels, std::uint32_t frames, float level) {
    const __m128 four = _mm_set1_ps(level);
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(levels + i, four);
    for (; i < frames; ++i)
        levels[i] = level;
}

// Bus values spread evenly over a block: frame i of n takes value
// floor(count * i / n). Each value fills the run of frames that takes it, so
// there is one division per value instead of one per frame.
class SpreadLevels {
public:
    SpreadLevels(std::span<const float> values, std::uint32_t frames)
        : values_(values.data()), count_(static_cast<std::uint32_t>(values.size())), frames_(frames),
          runEnd_(firstFrameOf(1)) {}

    // The levels of the next frames of the block.
    void fill(float* levels, std::uint32_t frames) {
        if (count_ == 0) {
            fillLevel(levels, frames, 0.0f);
            return;
        }
        while (frames > 0) {
            while (frame_ == runEnd_) { // on to the value whose run starts here
                ++index_;
                runEnd_ = firstFrameOf(index_ + 1);
            }
            const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(runEnd_ - frame_, frames));
            fillLevel(levels, run, detectorLevel(values_[index_]));
            levels += run;
            frames -= run;
            frame_ += run;
        }
    }

private:
    // The first frame i with floor(count * i / frames) >= index.
    std::uint64_t firstFrameOf(std::uint64_t index) const {
        return count_ == 0 ? 0 : (index * frames_ + count_ - 1) / count_;
    }

    const float* values_;
    std::uint32_t count_;
    std::uint32_t frames_;
    std::uint32_t index_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t runEnd_; // the first frame of the next value
};

} // namespace qop
