#include "kit/ui/WaveformTrace.h"

#include "kit/core/TraceHistory.h"
#include "kit/ui/Draw.h"

#include <algorithm>

namespace kit::ui {

namespace {
constexpr float fillAlpha = 0.28f;
} // namespace

void WaveformTrace::update(double dt) {
    feed_.update(dt);
    // Points older than the newest 8191 are gone or going: a first update,
    // or one after a freeze, starts there.
    const std::uint64_t end = history_.writeCount();
    const double pointSeconds = static_cast<double>(history_.samplesPerPoint()) / history_.sampleRate();
    for (std::uint64_t k = std::max(nextPoint_, TraceHistory::oldestIntact(end)); k < end; ++k)
        if (const auto point = history_.intactPoint(k))
            take(point->min, point->max, pointSeconds);
    nextPoint_ = end;
    empty_ = std::ranges::all_of(columns_, [](const Column& c) { return c.min == 0.0f && c.max == 0.0f; });
}

void WaveformTrace::take(float min, float max, double seconds) {
    // The run first: a sample that is no number is left out of the column.
    runMin_ = std::min(runMin_, min);
    runMax_ = std::max(runMax_, max);
    columnTime_ += seconds;
    while (columnTime_ >= columnSeconds) {
        columnTime_ -= columnSeconds;
        pushColumn();
    }
}

void WaveformTrace::pushColumn() {
    std::copy(columns_.begin() + 1, columns_.end(), columns_.begin());
    columns_.back() = {runMin_, runMax_};
    runMin_ = 0.0f;
    runMax_ = 0.0f;
}

bool WaveformTrace::isActive() const {
    if (!feed_.fed())
        return false;
    if (!empty_)
        return true;
    // A playing transport marks its points with a beat: keep the Stage
    // running even while the audio is silent.
    const std::uint64_t count = history_.writeCount();
    if (count == 0)
        return false;
    const TracePoint newest = history_.point(count - 1);
    return newest.min != 0.0f || newest.max != 0.0f || newest.beat != -1.0;
}

WaveformTrace::Column WaveformTrace::pixelRange(std::size_t j, std::size_t width) const {
    const std::size_t last = columnCount - 1;
    const std::size_t start = std::min(last, columnCount * j / width);
    const std::size_t end = std::min(last, columnCount * (j + 1) / width);
    Column range = columns_[start];
    for (std::size_t i = start + 1; i < end; ++i) {
        range.min = std::min(range.min, columns_[i].min);
        range.max = std::max(range.max, columns_[i].max);
    }
    return range;
}

void WaveformTrace::drawLive(NVGcontext* vg, Rect rect, float glow) const {
    if (empty_)
        return;
    const std::size_t width = static_cast<std::size_t>(rect.w) + 1;
    const float half = rect.h * 0.5f;
    const float centre = rect.y + half;
    const auto yOf = [centre, half](float level) { return centre - std::clamp(level, -1.0f, 1.0f) * half; };
    const auto xOf = [&rect](std::size_t j) { return rect.x + static_cast<float>(j); };

    // The outline starts halfway along the top edge: the fill's stencil pass fans out from the
    // first point, and from the middle its triangles cover half the area they would from an end.
    // The polygon, and with it the picture, is the same.
    const std::size_t first = width / 2;
    const auto top = [&](std::size_t j) { nvgLineTo(vg, xOf(j), yOf(pixelRange(j, width).max)); };
    nvgBeginPath(vg);
    nvgMoveTo(vg, xOf(first), yOf(pixelRange(first, width).max));
    for (std::size_t j = first + 1; j < width; ++j)
        top(j);
    for (std::size_t j = width; j-- > 0;)
        nvgLineTo(vg, xOf(j), yOf(pixelRange(j, width).min));
    for (std::size_t j = 0; j < first; ++j)
        top(j);
    nvgClosePath(vg);

    nvgFillColor(vg, themeColour(slot::accent, fillAlpha));
    nvgFill(vg);
    nvgStrokeColor(vg, themeColour(slot::accent, (0.6f * glow + 0.4f) * 0.8f));
    nvgStrokeWidth(vg, 1.0f);
    nvgStroke(vg);
}

} // namespace kit::ui
