/*
 * Implements a NanoVG back end that records draws in place of rendering them. The constructor
 * hands NanoVG a table of callbacks with the canvas as user pointer; each callback that needs the
 * canvas gets it back from that pointer. Fill, stroke and triangle callbacks turn NanoVG's data
 * into a DrawCall and append it as soon as the drawing function runs, so nothing waits for the end
 * of the frame. Textures exist only as an id and a size. Callbacks already arrive while the
 * context is being created and again while it is deleted, so the canvas's other members must be
 * alive at both times.
 */
#include "tests/kit/ui/RecordingCanvas.h"

#include "kit/ui/Draw.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>

namespace kittest {

namespace {

using kit::Rect;

// Grows a box around the points it is given.
class Bounds {
public:
    void add(float x, float y) {
        minX_ = std::min(minX_, x);
        minY_ = std::min(minY_, y);
        maxX_ = std::max(maxX_, x);
        maxY_ = std::max(maxY_, y);
    }
    void add(std::span<const NVGvertex> vertices) {
        for (const NVGvertex& v : vertices)
            add(v.x, v.y);
    }
    // With no point added the minimum is still above the maximum, which gives an empty rectangle.
    // Points (2, 3) and (10, 7) give {2, 3, 8, 4}.
    Rect rect() const { return minX_ > maxX_ ? Rect{} : Rect{minX_, minY_, maxX_ - minX_, maxY_ - minY_}; }

private:
    // The limits start inverted so that the first point replaces all of them. The maxima need
    // lowest(), because min() for a float is the smallest positive value and would be wrong for
    // negative coordinates.
    float minX_ = std::numeric_limits<float>::max();
    float minY_ = std::numeric_limits<float>::max();
    float maxX_ = std::numeric_limits<float>::lowest();
    float maxY_ = std::numeric_limits<float>::lowest();
};

// The cast holds because the constructor sets userPtr to the canvas itself.
RecordingCanvas& canvasOf(void* user) {
    return *static_cast<RecordingCanvas*>(user);
}

// NanoVG marks a scissor that is off with a negative extent. Otherwise the extent is half the size
// and the transform's last two entries are the centre: extents 248 and 100 around (264, 200) give
// {16, 100, 496, 200}. Only the two scale entries are used, so the rectangle is meant for scissors
// that are not rotated.
std::optional<Rect> scissorRect(const NVGscissor& scissor) {
    if (scissor.extent[0] < 0)
        return std::nullopt;
    const float halfW = scissor.extent[0] * std::fabs(scissor.xform[0]);
    const float halfH = scissor.extent[1] * std::fabs(scissor.xform[3]);
    return Rect{scissor.xform[4] - halfW, scissor.xform[5] - halfH, 2 * halfW, 2 * halfH};
}

DrawCall makeCall(DrawKind kind, const NVGpaint& paint, NVGcompositeOperationState composite,
                  const NVGscissor& scissor) {
    DrawCall call;
    call.kind = kind;
    call.paint = paint;
    call.composite = composite;
    call.scissor = scissorRect(scissor);
    return call;
}

void renderFill(void* user, NVGpaint* paint, NVGcompositeOperationState composite, NVGscissor* scissor, float,
                const float* bounds, const NVGpath* paths, int pathCount) {
    DrawCall call = makeCall(DrawKind::Fill, *paint, composite, *scissor);
    // NanoVG passes the smallest and largest x and y, which become a corner and a size here.
    call.bounds = {bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1]};
    call.pathCount = pathCount;
    // Without anti-aliasing the fill vertices are the path's own points.
    for (const NVGpath& path : std::span(paths, static_cast<std::size_t>(pathCount)))
        for (const NVGvertex& v : std::span(path.fill, static_cast<std::size_t>(path.nfill)))
            call.outline.push_back({v.x, v.y});
    canvasOf(user).record(std::move(call));
}

void renderStroke(void* user, NVGpaint* paint, NVGcompositeOperationState composite, NVGscissor* scissor, float,
                  float strokeWidth, const NVGpath* paths, int pathCount) {
    DrawCall call = makeCall(DrawKind::Stroke, *paint, composite, *scissor);
    // Strokes come without bounds, so they are gathered from the vertices, which already include
    // the line width.
    Bounds outline;
    for (const NVGpath& path : std::span(paths, static_cast<std::size_t>(pathCount)))
        outline.add(std::span(path.stroke, static_cast<std::size_t>(path.nstroke)));
    call.bounds = outline.rect();
    call.strokeWidth = strokeWidth;
    call.pathCount = pathCount;
    canvasOf(user).record(std::move(call));
}

void renderTriangles(void* user, NVGpaint* paint, NVGcompositeOperationState composite, NVGscissor* scissor,
                     const NVGvertex* vertices, int vertexCount, float) {
    DrawCall call = makeCall(DrawKind::Text, *paint, composite, *scissor);
    Bounds quads;
    quads.add(std::span(vertices, static_cast<std::size_t>(vertexCount)));
    call.bounds = quads.rect();
    // Each glyph quad is two triangles of three vertices, so 30 vertices are 5 glyphs.
    call.glyphCount = vertexCount / 6;
    canvasOf(user).record(std::move(call));
}

// Zero would mean failure and make NanoVG give up creating the context.
int renderCreate(void*, void*) {
    return 1;
}

// The pixels are dropped. NanoVG takes an id of 0 as failure, which is why ids start at 1.
int renderCreateTexture(void* user, int, int width, int height, int, const unsigned char*) {
    return canvasOf(user).createTexture(width, height);
}

int renderDeleteTexture(void* user, int image) {
    return canvasOf(user).deleteTexture(image) ? 1 : 0;
}

// No pixels are kept, so there is nothing to update and success is reported.
int renderUpdateTexture(void*, int, int, int, int, int, const unsigned char*) {
    return 1;
}

// NanoVG asks for the size of its font atlas when it needs a larger one, so sizes have to be
// remembered.
int renderGetTextureSize(void* user, int image, int* width, int* height) {
    return canvasOf(user).textureSize(image, *width, *height) ? 1 : 0;
}

void renderViewport(void*, float, float, float) {}

void renderCancel(void*) {}

// Reached through nvgEndFrame; it counts the frame and leaves the recorded calls in place.
void renderFlush(void* user) {
    canvasOf(user).flushed();
}

void renderDelete(void*) {}

} // namespace

std::uint32_t DrawCall::rgb() const {
    // Clamping keeps a component above 1 from spilling into the neighbouring byte. 0.5 becomes
    // 127.5 and rounds to 128.
    const auto byte = [](float c) { return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); };
    const NVGcolor c = colour();
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

bool DrawCall::isSolid() const {
    // Image 0 means no image. Comparing all four components makes a gradient in alpha alone count
    // as not solid.
    return paint.image == 0 && std::equal(std::begin(paint.innerColor.rgba), std::end(paint.innerColor.rgba),
                                          std::begin(paint.outerColor.rgba));
}

RecordingCanvas::RecordingCanvas(float width, float height, float pixelRatio) {
    NVGparams params{};
    params.userPtr = this;
    // With anti-aliasing on, NanoVG would add fringe vertices and the recorded outlines would no
    // longer be the path's own points.
    params.edgeAntiAlias = 0;
    params.renderCreate = renderCreate;
    params.renderCreateTexture = renderCreateTexture;
    params.renderDeleteTexture = renderDeleteTexture;
    params.renderUpdateTexture = renderUpdateTexture;
    params.renderGetTextureSize = renderGetTextureSize;
    params.renderViewport = renderViewport;
    params.renderCancel = renderCancel;
    params.renderFlush = renderFlush;
    params.renderFill = renderFill;
    params.renderStroke = renderStroke;
    params.renderTriangles = renderTriangles;
    params.renderDelete = renderDelete;
    // NanoVG copies the parameters, so the local variable may go out of scope.
    vg_.reset(nvgCreateInternal(&params, nullptr));
    if (!vg_)
        throw std::runtime_error("cannot create the recording NanoVG context");
    // If this throws, the members built so far are destroyed, the context included.
    if (!kit::ui::loadFonts(vg()))
        throw std::runtime_error("cannot load the editor's fonts");
    beginFrame(width, height, pixelRatio);
}

void RecordingCanvas::beginFrame(float width, float height, float pixelRatio) {
    nvgBeginFrame(vg(), width, height, pixelRatio);
}

void RecordingCanvas::endFrame() {
    nvgEndFrame(vg());
}

int RecordingCanvas::createTexture(int width, int height) {
    // Ids are counted up and not reused, so a deleted texture's id cannot come to mean another
    // one.
    const int image = nextTexture_++;
    textures_[image] = {width, height};
    return image;
}

// For an unknown id the result is false and width and height keep their values.
bool RecordingCanvas::textureSize(int image, int& width, int& height) const {
    const auto found = textures_.find(image);
    if (found == textures_.end())
        return false;
    width = found->second.first;
    height = found->second.second;
    return true;
}

// Returns copies in drawing order, so a result stays valid after clear() or further drawing.
std::vector<DrawCall> RecordingCanvas::only(DrawKind kind) const {
    std::vector<DrawCall> matching;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
                 [kind](const DrawCall& call) { return call.kind == kind; });
    return matching;
}

} // namespace kittest
