/*
 * Copies the next part of a track held in memory into the caller's block.
 */
#include "tools/render/TrackSource.h"

#include <algorithm>

namespace render {

std::size_t SignalSource::read(StereoSignal& block, std::size_t frames) {
    // At 900 of 1000 frames, asking for 512 gives 100, then 0; position_ never passes the end, so
    // the subtraction cannot wrap.
    const std::size_t count = std::min(frames, signal_.frames() - position_);
    const auto first = static_cast<std::ptrdiff_t>(position_);
    const auto last = static_cast<std::ptrdiff_t>(position_ + count);
    std::copy(signal_.left.begin() + first, signal_.left.begin() + last, block.left.begin());
    std::copy(signal_.right.begin() + first, signal_.right.begin() + last, block.right.begin());
    position_ += count;
    return count;
}

} // namespace render
