#pragma once

#include <cstddef>
#include <vector>

namespace render {

// One track's audio as the plug-in sees it, whole or a block of it: two channels of equal length.
struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frames() const { return left.size(); }

    static StereoSignal silence(std::size_t frameCount) {
        return {std::vector<float>(frameCount, 0.0f), std::vector<float>(frameCount, 0.0f)};
    }
};

// The first frames of two tracks played together, into the start of sum.
void mixInto(const StereoSignal& first, const StereoSignal& second, std::size_t frames, StereoSignal& sum);

} // namespace render
