#include "kit/ui/FramePacing.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {
// Thinning starts above the first and ends below the second: the gap keeps it from flickering.
constexpr double slowFrameSeconds = 0.006;
constexpr double fastFrameSeconds = 0.003;
constexpr double averageWeight = 0.1;
// Every second tick of the CLAP timer.
constexpr double thinnedFrameSeconds = 2.0 * FramePacing::defaultTickSeconds;
constexpr double shortestTickSeconds = 0.001;
constexpr double longestTickSeconds = 1.0;
} // namespace

void FramePacing::setTickSeconds(double seconds) {
    if (seconds >= shortestTickSeconds && seconds <= longestTickSeconds)
        tickSeconds_ = seconds;
}

void FramePacing::frameDrawn(double elapsed) {
    averageFrameSeconds_ =
        haveAverage_ ? averageFrameSeconds_ + (elapsed - averageFrameSeconds_) * averageWeight : elapsed;
    haveAverage_ = true;
    if (averageFrameSeconds_ > slowFrameSeconds)
        thinned_ = true;
    else if (averageFrameSeconds_ < fastFrameSeconds)
        thinned_ = false;
}

// The tick nearest to the thinned period after the last frame draws.
bool FramePacing::animationDue(double sinceLastFrame) const {
    return !thinned_ || sinceLastFrame >= thinnedFrameSeconds - tickSeconds_ / 2.0;
}

int FramePacing::ticksPerFrame() const {
    return thinned_ ? std::max(1, static_cast<int>(std::lround(thinnedFrameSeconds / tickSeconds_))) : 1;
}

} // namespace kit::ui
