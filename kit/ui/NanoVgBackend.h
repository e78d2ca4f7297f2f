#pragma once

struct NVGcontext;

namespace kit::ui {

// How a NanoVG context hands its frames to OpenGL.
enum class PaintPrograms {
    // NanoVG's own way: one program for every paint, which branches on the paint's kind.
    Shared,
    // NanoVG's program specialised for each kind of paint: the same picture, for a fraction of
    // the work per pixel on a software rasteriser, which runs every branch for every pixel.
    PerPaint,
};

// A NanoVG context on NanoVG's GL3 back end, anti-aliased, with stencil strokes, for the
// current OpenGL context; null when none can be made. Delete it with nvgDeleteGL3 while the
// OpenGL context is current. PerPaint falls back to Shared when its programs cannot be made.
NVGcontext* createNanoVg(PaintPrograms programs);

} // namespace kit::ui
