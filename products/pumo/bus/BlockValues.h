#pragma once

#include "products/pumo/bus/DuckBus.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace qop {

// The most values a single sender posts in a block of the same size:
// frames / 32, one more when its carried frames complete a peak, and one
// more of slack.
inline std::uint32_t oneSendersValues(std::uint32_t frames) {
    return frames / bus::framesPerPeak + 2;
}

// The bus values read for a block, oldest first, as the block's detector
// levels take them. One sender's values are taken as they are, spread over
// the block. More come from several senders on the letter: each sender's
// run ends with its newest value, so they are folded by their distance from
// the newest value onto the block's frames / 32 values, keeping the
// loudest; every sender's peaks count, each in its place. Also when more
// values than frames would leave some without a frame.
inline std::span<const float> foldOntoBlock(std::span<float> values, std::uint32_t frames) {
    if (values.size() <= std::min(oneSendersValues(frames), frames))
        return values;
    const std::size_t lap = std::max(1u, frames / bus::framesPerPeak);
    const std::span<float> folded = values.last(lap);
    for (std::size_t i = 0; i + lap < values.size(); ++i) {
        const std::size_t fromNewest = values.size() - 1 - i;
        float& slot = folded[lap - 1 - fromNewest % lap];
        slot = std::max(slot, values[i]);
    }
    return folded;
}

} // namespace qop
