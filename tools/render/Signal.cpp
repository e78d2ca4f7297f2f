#include "tools/render/Signal.h"

#include <algorithm>
#include <functional>

namespace render {

StereoSignal mixed(const StereoSignal& first, const StereoSignal& second) {
    StereoSignal sum = first;
    sum.padTo(second.frames());
    std::transform(second.left.begin(), second.left.end(), sum.left.begin(), sum.left.begin(), std::plus<>{});
    std::transform(second.right.begin(), second.right.end(), sum.right.begin(), sum.right.begin(), std::plus<>{});
    return sum;
}

} // namespace render
