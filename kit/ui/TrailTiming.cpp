#include "kit/ui/TrailTiming.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {
// Four time constants of the fade, each twice the trails level in seconds.
constexpr double keepAlivePerTrails = 4.0 * 2.0;
// Smaller steps would be lost to rounding in the 8-bit layer.
constexpr float smallestFade = 0.06f;
} // namespace

void TrailTiming::tracesUpdated(bool active, float trails, double dt) {
    keepAlive_ = active ? trails * keepAlivePerTrails : std::max(0.0, keepAlive_ - dt);
}

std::optional<float> TrailTiming::fade(float trails, double dt) {
    fadeTime_ += dt;
    const float alpha = trails <= 0.0f ? 1.0f : static_cast<float>(1.0 - std::exp(-fadeTime_ / (2.0 * trails)));
    if (alpha < smallestFade)
        return std::nullopt;
    fadeTime_ = 0.0;
    return alpha;
}

} // namespace kit::ui
