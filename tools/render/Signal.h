#pragma once

#include <cstddef>
#include <vector>

namespace render {

// One track's audio as the plug-in sees it: two channels of equal length.
struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frames() const { return left.size(); }

    // Silence at the end, so that every track spans the whole render.
    void padTo(std::size_t frameCount) {
        if (frameCount > frames()) {
            left.resize(frameCount, 0.0f);
            right.resize(frameCount, 0.0f);
        }
    }

    static StereoSignal silence(std::size_t frameCount) {
        return {std::vector<float>(frameCount, 0.0f), std::vector<float>(frameCount, 0.0f)};
    }
};

// Two tracks played together; the shorter one ends in silence.
StereoSignal mixed(const StereoSignal& first, const StereoSignal& second);

} // namespace render
