#include "kit/core/ParamInfo.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

double roundIfStepped(const ParamInfo& info, double x) {
    return info.isStepped() ? std::round(x) : x;
}

} // namespace

double ParamInfo::clampValue(double x) const {
    // A NaN fails both of std::clamp's comparisons and passes through, for the store to refuse.
    return roundIfStepped(*this, std::clamp(x, min, max));
}

double ParamInfo::toNormalized(double x) const {
    if (max == min)
        return 0.0;
    const double v = clampValue(x);
    if (logarithmic)
        return std::log(v / min) / std::log(max / min);
    return (v - min) / (max - min);
}

double ParamInfo::fromNormalized(double t) const {
    const double position = std::clamp(t, 0.0, 1.0);
    const double v = logarithmic ? min * std::pow(max / min, position) : min + (max - min) * position;
    return clampValue(v);
}

} // namespace kit
