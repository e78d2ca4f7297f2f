/*
 * Keeps a fading picture of the traces in an offscreen layer and combines it with their live
 * drawing. prepare updates the traces, then fades the layer and adds new trails; draw, or
 * drawBacking followed by drawLive, only shows the result. prepare opens a NanoVG frame of its
 * own, so it has to run outside the frame the widget is drawn in, and before it for the layer to
 * be current. In the layer and live alike, traces draw in coordinates that start at the Stage's
 * corner.
 */
#include "kit/ui/Stage.h"

#include "kit/ui/Draw.h"
#include "kit/ui/Framebuffer.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {
constexpr float cornerRadius = 4.0f;

void additiveBlending(NVGcontext* vg) {
    // Adds the source to what is there, so that overlapping lines brighten each other. NanoVG
    // premultiplies its colours, so alpha still dims them.
    nvgGlobalCompositeBlendFunc(vg, NVG_ONE, NVG_ONE);
}

int devicePixels(double zoom, float units) {
    return std::max(1, static_cast<int>(std::lroundf(static_cast<float>(zoom) * units)));
}
} // namespace

Stage::Stage(View& view, Rect rect, StageSettings& settings)
    : Widget(rect), layer_(view.framebuffer()), settings_(settings) {}

void Stage::addTrace(std::unique_ptr<Trace> trace) {
    traces_.push_back(std::move(trace));
}

std::optional<Help> Stage::help() const {
    return Help{"Stage", "Shows what the plugin does to the sound as it happens."};
}

// Frozen, nothing moves: the traces keep what they took and the layer its picture.
void Stage::prepare(NVGcontext* vg, double zoom, double dt) {
    if (settings_.frozen)
        return;
    if (!sizeLayer(vg, devicePixels(zoom, bounds.w), devicePixels(zoom, bounds.h)))
        return;
    timing_.tracesUpdated(updateTraces(dt), settings_.trails, dt);
    if (leavesTrails())
        drawTrails(vg, zoom, dt);
}

bool Stage::leavesTrails() const {
    return std::ranges::any_of(traces_, [](const auto& trace) { return trace->leavesTrails(); });
}

// A new layer starts opaque black, the colour the fade goes towards.
bool Stage::sizeLayer(NVGcontext* vg, int width, int height) {
    if (layer_.valid() && layer_.width() == width && layer_.height() == height)
        return true;
    if (!layer_.ensure(vg, width, height))
        return false;
    layer_.bind();
    Framebuffer::clear(1.0f);
    Framebuffer::unbind();
    return true;
}

bool Stage::updateTraces(double dt) {
    bool active = false;
    for (const auto& trace : traces_) {
        // Updated before the test, in a loop that does not stop early: any_of would leave the
        // traces after the first active one without their update.
        trace->update(dt);
        active = active || trace->isActive();
    }
    return active;
}

void Stage::drawTrails(NVGcontext* vg, double zoom, double dt) {
    layer_.bind();
    nvgBeginFrame(vg, bounds.w, bounds.h, static_cast<float>(zoom));
    // The fade comes first and in NanoVG's default blending, which nvgBeginFrame restores: black
    // added to the picture would change nothing. An alpha of 0.25 takes a brightness of 0.8 to
    // 0.6.
    if (const auto alpha = timing_.fade(settings_.trails, dt)) {
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, bounds.w, bounds.h);
        nvgFillColor(vg, nvgRGBAf(0, 0, 0, *alpha));
        nvgFill(vg);
    }
    additiveBlending(vg);
    for (const auto& trace : traces_)
        trace->drawTrail(vg, local(), settings_.glow);
    // NanoVG sends its drawing to OpenGL here, so the layer has to stay bound until after it.
    nvgEndFrame(vg);
    Framebuffer::unbind();
}

void Stage::draw(NVGcontext* vg) {
    drawBacking(vg);
    drawLive(vg);
}

void Stage::drawBacking(NVGcontext* vg) {
    roundedRect(vg, bounds, cornerRadius);
    nvgFillColor(vg, rgb(palette::darkBox));
    nvgFill(vg);
    if (!leavesTrails())
        drawLayer(vg);
}

void Stage::drawLayer(NVGcontext* vg) const {
    if (!layer_.valid())
        return;
    roundedRect(vg, bounds, cornerRadius);
    // The picture is stretched over bounds, so a layer of another size, as after a zoom while
    // frozen, still fills the Stage.
    nvgFillPaint(vg, nvgImagePattern(vg, bounds.x, bounds.y, bounds.w, bounds.h, 0, layer_.image(), 1));
    nvgFill(vg);
}

void Stage::drawLive(NVGcontext* vg) {
    if (leavesTrails())
        drawLayer(vg);
    nvgSave(vg);
    // Set before the translation, since NanoVG passes the scissor through the current transform.
    nvgScissor(vg, bounds.x, bounds.y, bounds.w, bounds.h);
    nvgTranslate(vg, bounds.x, bounds.y);
    additiveBlending(vg);
    for (const auto& trace : traces_)
        trace->drawLive(vg, local(), settings_.glow);
    nvgRestore(vg);
}

// Trails fade only while audio flows: a host that stopped processing leaves the picture still.
bool Stage::isAnimating() const {
    if (settings_.frozen || std::ranges::none_of(traces_, [](const auto& trace) { return trace->isFed(); }))
        return false;
    return timing_.keepingAlive() || std::ranges::any_of(traces_, [](const auto& trace) { return trace->isActive(); });
}

} // namespace kit::ui
