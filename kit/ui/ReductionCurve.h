#pragma once

#include "kit/ui/FeedWatch.h"
#include "kit/ui/Widget.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

namespace kit::ui {

// How far the sound was turned down over the last four seconds: a curve
// hanging from the top, with dB grid lines and a readout of the reduction
// now. Fed by the engine's peak reduction, which it takes each frame.
class ReductionCurve final : public Widget {
public:
    static constexpr std::size_t valueCount = 120;
    static constexpr double stepSeconds = 1.0 / 30.0;

    // source: the largest reduction in positive dB since it was last taken;
    // range: the reduction shown at the bottom edge (above 0); feed: the
    // history the same engine writes, which tells whether audio still flows.
    ReductionCurve(Rect rect, std::atomic<float>& source, float range, const TraceHistory& feed);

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

    // Oldest first; the last is the reduction now.
    const std::array<float, valueCount>& values() const { return values_; }

    // The readout is drawn just left of this rectangle.
    Rect readoutAnchor;
    std::optional<Help> explanation;

private:
    float yOf(float reduction) const;
    void drawGrid(NVGcontext* vg) const;
    void drawCurve(NVGcontext* vg) const;
    void drawReadout(NVGcontext* vg) const;

    std::atomic<float>& source_;
    FeedWatch feed_;
    float range_;
    std::array<float, valueCount> values_{};
    double stepTime_ = 0.0;
    float pending_ = 0.0f;
};

} // namespace kit::ui
