#pragma once

#include "kit/ui/StageSettings.h"
#include "kit/ui/Trace.h"
#include "kit/ui/TrailTiming.h"
#include "kit/ui/Widget.h"

#include <memory>
#include <vector>

namespace kit::ui {

class Framebuffer;
class View;

// The live display: a dark rectangle in which traces show what the plug-in
// does to the sound. Each frame the traces draw into an offscreen trail layer
// that fades with time and then live on top, both with additive blending.
// Its backing is the dark rectangle, with the layer while no trace leaves
// trails in it (it stays black then). Takes no pointer input.
class Stage final : public Widget {
public:
    // Takes the next framebuffer of the view's pool as its trail layer.
    Stage(View& view, Rect rect, StageSettings& settings);

    // Drawn in the order added; owned by the Stage.
    void addTrace(std::unique_ptr<Trace> trace);

    void prepare(NVGcontext* vg, double zoom, double dt) override;
    void draw(NVGcontext* vg) override;
    bool isAnimating() const override;
    bool isLive() const override { return true; }
    void drawBacking(NVGcontext* vg) override;
    void drawLive(NVGcontext* vg) override;
    bool isInteractive() const override { return false; }
    std::optional<Help> help() const override;

private:
    bool sizeLayer(NVGcontext* vg, int width, int height);
    // Updates every trace; true when one of them is active.
    bool updateTraces(double dt);
    void drawTrails(NVGcontext* vg, double zoom, double dt);
    bool leavesTrails() const;
    void drawLayer(NVGcontext* vg) const;
    Rect local() const { return {0, 0, bounds.w, bounds.h}; }

    Framebuffer& layer_; // owned by the view's pool, which outlives the Stage
    StageSettings& settings_;
    std::vector<std::unique_ptr<Trace>> traces_;
    TrailTiming timing_;
};

} // namespace kit::ui
