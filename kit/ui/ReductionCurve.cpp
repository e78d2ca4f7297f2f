#include "kit/ui/ReductionCurve.h"

#include "kit/core/NumberText.h"
#include "kit/ui/Draw.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {
constexpr float plotTop = 8.0f + 13.0f; // below the readout's line
constexpr float plotBottomMargin = 4.0f;
constexpr float gridStep = 12.0f;
constexpr float readoutGap = 8.0f;
constexpr float litReadout = 0.05f;

// A gain that is no positive number is none the engine makes: it shows as no reduction.
float reductionOf(float gain) {
    return gain > 0.0f && gain < 1.0f ? -20.0f * std::log10(gain) : 0.0f;
}
} // namespace

// A new curve starts flat: the gains written before it may be from before a
// time in Send mode, when none were.
ReductionCurve::ReductionCurve(Rect rect, const TraceHistory& gains, float range)
    : Widget(rect), gains_(gains), feed_(gains), range_(range), nextPoint_(gains.writeCount()) {}

// Each point's lowest gain counts for its span of audio. Points older than
// the newest 8191 are gone or going: an update after a freeze of the editor
// starts there.
void ReductionCurve::animate(double dt) {
    feed_.update(dt);
    const std::uint64_t end = gains_.writeCount();
    const double pointSeconds = static_cast<double>(gains_.samplesPerPoint()) / gains_.sampleRate();
    for (std::uint64_t k = std::max(nextPoint_, TraceHistory::oldestIntact(end)); k < end; ++k)
        if (const auto point = gains_.intactPoint(k))
            take(reductionOf(point->min), pointSeconds);
    nextPoint_ = end;
}

void ReductionCurve::take(float reduction, double seconds) {
    pending_ = std::max(pending_, reduction);
    stepTime_ += seconds;
    while (stepTime_ >= stepSeconds) {
        stepTime_ -= stepSeconds;
        std::copy(values_.begin() + 1, values_.end(), values_.begin());
        values_.back() = pending_;
        pending_ = 0.0f;
    }
}

bool ReductionCurve::isAnimating() const {
    if (!feed_.fed())
        return false;
    if (pending_ > 0.0f || std::ranges::any_of(values_, [](float value) { return value > 0.0f; }))
        return true;
    // A reduction that came since the last frame waits to be taken.
    const std::uint64_t count = gains_.writeCount();
    return count > nextPoint_ && reductionOf(gains_.point(count - 1).min) > 0.0f;
}

ReductionCurve::Readout ReductionCurve::readout(float reduction) {
    // From 0.05 up, one decimal rounds to at least 0.1; anything less would read as -0.0.
    if (reduction >= litReadout)
        return {"-" + formatFixed(reduction, 1) + " dB", true};
    return {"0.0 dB", false};
}

float ReductionCurve::yOf(float reduction) const {
    const float top = bounds.y + plotTop;
    const float height = bounds.bottom() - plotBottomMargin - top;
    // range_ has to be above 0. With bounds 125 high the plot is 125 - 21 - 4 = 100 high, so 12 dB
    // of a range of 48 lies 25 below its top.
    return std::clamp(reduction, 0.0f, range_) / range_ * height + top;
}

void ReductionCurve::drawLive(NVGcontext* vg) {
    drawGrid(vg);
    // The stroke's ends stick out past the first and last points: the curve
    // is clipped to the Stage it lies over.
    nvgSave(vg);
    nvgIntersectScissor(vg, bounds.x, bounds.y, bounds.w, bounds.h);
    drawCurve(vg);
    nvgRestore(vg);
    // Drawn after the restore, since the readout sits left of readoutAnchor, which need not lie
    // within bounds.
    drawReadout(vg);
}

void ReductionCurve::drawGrid(NVGcontext* vg) const {
    nvgBeginPath(vg);
    for (float level = gridStep; level <= range_; level += gridStep) {
        // The half unit centres the line within one row of pixels at zoom 1 instead of across two.
        const float y = std::round(yOf(level)) + 0.5f;
        nvgMoveTo(vg, bounds.x, y);
        nvgLineTo(vg, bounds.right(), y);
    }
    nvgStrokeColor(vg, rgb(palette::line));
    nvgStrokeWidth(vg, 1.0f);
    nvgStroke(vg);

    for (float level = gridStep; level <= range_; level += gridStep)
        drawText(vg, bounds.x + 8, std::round(yOf(level)) - 2, "-" + formatFixed(level, 0), font::mono, 9,
                 rgb(palette::secondaryText), NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM);
}

void ReductionCurve::drawCurve(NVGcontext* vg) const {
    const float top = bounds.y + plotTop;
    // One interval fewer than values, so that the newest lies on the right edge: a width of 357
    // gives 3 per step.
    const float step = bounds.w / static_cast<float>(valueCount - 1);
    const auto xOf = [this, step](std::size_t i) { return bounds.x + static_cast<float>(i) * step; };

    nvgBeginPath(vg);
    nvgMoveTo(vg, bounds.x, top);
    for (std::size_t i = 0; i < valueCount; ++i)
        nvgLineTo(vg, xOf(i), yOf(values_[i]));
    nvgLineTo(vg, bounds.right(), top);
    nvgClosePath(vg);
    nvgFillColor(vg, themeColour(slot::accent, 0.16f));
    nvgFill(vg);

    // A path of its own, so that the outline follows the values without the fill's top and side
    // edges.
    nvgBeginPath(vg);
    nvgMoveTo(vg, xOf(0), yOf(values_[0]));
    for (std::size_t i = 1; i < valueCount; ++i)
        nvgLineTo(vg, xOf(i), yOf(values_[i]));
    nvgStrokeColor(vg, themeColour(slot::accent));
    nvgStrokeWidth(vg, 2.0f);
    nvgLineCap(vg, NVG_BUTT);
    nvgLineJoin(vg, NVG_MITER);
    nvgStroke(vg);
}

void ReductionCurve::drawReadout(NVGcontext* vg) const {
    const Readout now = readout(values_.back());
    drawText(vg, readoutAnchor.x - readoutGap, readoutAnchor.y + readoutAnchor.h / 2, now.text, font::mono, 13,
             now.lit ? themeColour(slot::accentText) : rgb(palette::secondaryText), NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
}

} // namespace kit::ui
