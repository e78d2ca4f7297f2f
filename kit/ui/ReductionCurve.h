#pragma once

#include "kit/ui/FeedWatch.h"
#include "kit/ui/Widget.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kit::ui {

// How far the sound was turned down over the last four seconds: a curve
// hanging from the top, with dB grid lines and a readout of the reduction
// now. Fed by the engine's gains as display points, so that the audio's
// time moves it, not the frames the host asks for: it looks the same
// whatever rate the host ticks the editor at.
class ReductionCurve final : public Widget {
public:
    static constexpr std::size_t valueCount = 120;
    static constexpr double stepSeconds = 1.0 / 30.0;

    // gains: the engine's linear gains (1 where it reduces nothing), as the
    // history's points; range: the reduction in dB shown at the bottom edge (above 0).
    ReductionCurve(Rect rect, const TraceHistory& gains, float range);

    void animate(double dt) override;
    bool isAnimating() const override;
    // All of it moves: the grid lies over the waveform below.
    void draw(NVGcontext* vg) override { drawLive(vg); }
    bool isLive() const override { return true; }
    void drawLive(NVGcontext* vg) override;
    bool isInteractive() const override { return false; }
    // What the product says of it, if anything.
    std::optional<Help> help() const override { return explanation; }

    struct Readout {
        std::string text;
        bool lit; // in the theme's colour, else grey
    };
    static Readout readout(float reduction);

    // Oldest first, in positive dB: the largest reduction of each step; the last is the reduction now.
    const std::array<float, valueCount>& values() const { return values_; }

    // The readout is drawn just left of this rectangle.
    Rect readoutAnchor;
    std::optional<Help> explanation;

private:
    void take(float reduction, double seconds);
    float yOf(float reduction) const;
    void drawGrid(NVGcontext* vg) const;
    void drawCurve(NVGcontext* vg) const;
    void drawReadout(NVGcontext* vg) const;

    const TraceHistory& gains_;
    FeedWatch feed_;
    float range_;
    std::array<float, valueCount> values_{};
    std::uint64_t nextPoint_ = 0;
    double stepTime_ = 0.0; // seconds of audio gathered towards the next step
    float pending_ = 0.0f;  // the largest reduction in them
};

} // namespace kit::ui
