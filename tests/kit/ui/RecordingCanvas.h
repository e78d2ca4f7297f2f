#pragma once

// A NanoVG context without a GPU, for testing drawing code: every fill,
// stroke and text draw that reaches the render back end is recorded, in
// drawing order, with its paint, scissor and the bounds of its vertices.
//
//   kittest::RecordingCanvas canvas;   // the editor's fonts loaded, a 528 x 640 frame begun
//   kit::ui::drawKeyBox(canvas.vg(), {10, 10, 40, 20}, "A", true, false);
//   canvas.fills()[1].rgb();           // 0xRRGGBB of the second fill
//   canvas.texts()[0].bounds;          // where the glyph quads landed
//   canvas.clear();                    // forget what was recorded so far
//
// Coordinates are those NanoVG hands its back end: view units after the
// current transform. Shape anti-aliasing is off, so a fill's bounds are its
// path's bounds and a stroke's are the path widened by half the stroke width
// (plus caps and joins). Strokes thinner than one pixel (1 / pixel ratio)
// reach the back end one pixel wide with their alpha scaled down, as on screen.
// Text is recorded as its glyph quads: one quad per character drawn (also
// for blanks); which characters they were is not known.
#include "kit/core/Geometry.h"

#include <nanovg.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kittest {

enum class DrawKind { Fill, Stroke, Text };

struct DrawCall {
    DrawKind kind = DrawKind::Fill;
    NVGpaint paint{};                 // after global alpha and tint
    kit::Rect bounds;                 // of the vertices (see above)
    std::optional<kit::Rect> scissor; // none while scissoring is off
    float strokeWidth = 0;            // strokes only
    int pathCount = 0;                // sub-paths, fills and strokes only
    int glyphCount = 0;               // text only
    NVGcompositeOperationState composite{};
    std::vector<kit::Point> outline; // fills only: the flattened points of every sub-path

    // The paint's inner colour: the solid colour of a plain fill or stroke.
    NVGcolor colour() const { return paint.innerColor; }
    // The inner colour as 0xRRGGBB, components rounded to bytes.
    std::uint32_t rgb() const;
    float alpha() const { return paint.innerColor.a; }
    // A plain colour: no gradient, no image.
    bool isSolid() const;
};

class RecordingCanvas {
public:
    explicit RecordingCanvas(float width = 528, float height = 640, float pixelRatio = 1);
    RecordingCanvas(const RecordingCanvas&) = delete;
    RecordingCanvas& operator=(const RecordingCanvas&) = delete; // the back end points at this object

    NVGcontext* vg() const { return vg_.get(); }

    // The constructor begins the first frame; a test may end it and begin more.
    void beginFrame(float width, float height, float pixelRatio = 1);
    void endFrame();
    int flushCount() const { return flushCount_; }

    const std::vector<DrawCall>& calls() const { return calls_; }
    std::vector<DrawCall> fills() const { return only(DrawKind::Fill); }
    std::vector<DrawCall> strokes() const { return only(DrawKind::Stroke); }
    std::vector<DrawCall> texts() const { return only(DrawKind::Text); }
    void clear() { calls_.clear(); }

    // Called by the back end callbacks.
    void record(DrawCall call) { calls_.push_back(std::move(call)); }
    void flushed() { ++flushCount_; }
    int createTexture(int width, int height);
    bool deleteTexture(int image) { return textures_.erase(image) > 0; }
    bool textureSize(int image, int& width, int& height) const;

private:
    std::vector<DrawCall> only(DrawKind kind) const;

    struct DeleteContext {
        void operator()(NVGcontext* vg) const { nvgDeleteInternal(vg); }
    };

    std::vector<DrawCall> calls_;
    std::map<int, std::pair<int, int>> textures_;
    int nextTexture_ = 1;
    int flushCount_ = 0;
    std::unique_ptr<NVGcontext, DeleteContext> vg_; // last: deleting it calls back into the members above
};

} // namespace kittest
