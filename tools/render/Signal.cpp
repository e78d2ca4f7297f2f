/*
 * Adds two stereo tracks sample by sample, without clipping; all three signals must hold at least
 * frames samples per channel, and sum may be one of the inputs.
 */
#include "tools/render/Signal.h"

#include <algorithm>
#include <functional>

namespace render {

void mixInto(const StereoSignal& first, const StereoSignal& second, std::size_t frames, StereoSignal& sum) {
    const auto count = static_cast<std::ptrdiff_t>(frames);
    std::transform(first.left.begin(), first.left.begin() + count, second.left.begin(), sum.left.begin(),
                   std::plus<>{});
    std::transform(first.right.begin(), first.right.begin() + count, second.right.begin(), sum.right.begin(),
                   std::plus<>{});
}

} // namespace render
