#pragma once

#include "kit/core/Geometry.h"

struct NVGcontext;

namespace kit::ui {

// One picture of the Stage. The Stage updates each trace once per frame,
// lets it draw into its fading trail layer and then live on top, both with
// additive blending, in a rectangle whose origin is the Stage's corner.
class Trace {
public:
    Trace() = default;
    virtual ~Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Takes in what arrived since the last frame.
    virtual void update(double dt) = 0;
    // Has something to show or is about to: keeps the Stage animating.
    virtual bool isActive() const = 0;
    // Its source still moves; when no trace's does, the Stage holds its picture.
    virtual bool isFed() const = 0;
    virtual void drawLive(NVGcontext* vg, Rect rect, float glow) const = 0;
    // Not const: a trace may remember what it has already left in the layer.
    virtual void drawTrail(NVGcontext* vg, Rect rect, float glow) = 0;
    // False for a trace whose drawTrail draws nothing: when no trace leaves trails, the Stage
    // leaves its layer as it was made, black.
    virtual bool leavesTrails() const { return true; }
};

} // namespace kit::ui
