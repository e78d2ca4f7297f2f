#pragma once

#include <cstdint>

namespace kit::ui {

// When the editor draws a frame for its animations. While frames take long
// (a software rasteriser on few cores), they are thinned to about 30 a
// second, by time and not by ticks: a host that ticks the editor slowly
// (Qtractor ticks its LV2 editors 15 times a second) gets one at every tick.
class FramePacing {
public:
    // The period the plug-in asks of a CLAP host's timer.
    static constexpr std::uint32_t timerMilliseconds = 16;
    static constexpr double defaultTickSeconds = timerMilliseconds / 1000.0;

    // How often the host ticks the editor, where it says (LV2's ui:updateRate);
    // a period no host means is ignored.
    void setTickSeconds(double seconds);
    // A frame was drawn in elapsed seconds.
    void frameDrawn(double elapsed);
    // Whether a tick sinceLastFrame seconds after the last frame draws the animations.
    bool animationDue(double sinceLastFrame) const;

    // For the statistics line.
    int ticksPerFrame() const;
    double averageFrameSeconds() const { return averageFrameSeconds_; }

private:
    double tickSeconds_ = defaultTickSeconds;
    double averageFrameSeconds_ = 0.0;
    bool haveAverage_ = false;
    bool thinned_ = false;
};

} // namespace kit::ui
