#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qop {

// The detector level of each frame: the louder channel's magnitude, or
// silence for a sample that is no finite number, so that nothing latches.
// Written as a plain loop over a run of frames so that it vectorises.
inline void channelLevels(const float* left, const float* right, float* levels, std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float level = std::max(std::fabs(right[i]), std::fabs(left[i]));
        levels[i] = level <= std::numeric_limits<float>::max() ? level : 0.0f; // NaN and inf fail
    }
}

// Bus values spread evenly over a block: frame i of n takes value
// floor(count * i / n). Each value fills the run of frames that takes it, so
// there is one division per value instead of one per frame.
class SpreadLevels {
public:
    SpreadLevels(const float* values, std::uint32_t count, std::uint32_t frames)
        : values_(values), count_(count), frames_(frames), runEnd_(firstFrameOf(1)) {}

    // The levels of the next frames of the block.
    void fill(float* levels, std::uint32_t frames) {
        if (count_ == 0) {
            std::fill(levels, levels + frames, 0.0f);
            return;
        }
        while (frames > 0) {
            while (frame_ == runEnd_) { // with more values than frames some take none
                ++index_;
                runEnd_ = firstFrameOf(index_ + 1);
            }
            const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(runEnd_ - frame_, frames));
            const float level = values_[index_];
            std::fill(levels, levels + run, std::isfinite(level) ? level : 0.0f);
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
