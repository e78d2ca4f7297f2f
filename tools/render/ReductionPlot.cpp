/*
 * Draws a measured gain reduction with cairo and returns the image as PNG bytes in memory. The
 * deepest column sets the floor of the decibel scale; the floor and the duration then fix one
 * mapping from time and level to pixels, which the grid, the time axis and the curve share. Later
 * strokes cover earlier ones, so the background has to come first and the curve after the grid.
 */
#include "tools/render/ReductionPlot.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

namespace {

struct Colour {
    double red;
    double green;
    double blue;
    double alpha = 1.0;
};

constexpr Colour background{0.07, 0.08, 0.10};
constexpr Colour gridLine{0.18, 0.20, 0.24};
constexpr Colour zeroLine{0.35, 0.38, 0.44};
constexpr Colour labelText{0.58, 0.62, 0.69};
constexpr Colour curveLine{1.00, 0.54, 0.24};
constexpr Colour curveFill{1.00, 0.54, 0.24, 0.22};

constexpr double marginLeft = 56.0;
constexpr double marginRight = 16.0;
constexpr double marginTop = 30.0;
constexpr double marginBottom = 26.0;
constexpr double areaWidth = plotWidth - marginLeft - marginRight;
// 1200 - 56 - 16 = 1128. A change to a side margin or to the image width must be matched in
// plotColumns, or the build stops here.
static_assert(areaWidth == static_cast<double>(plotColumns));
constexpr double fontSize = 11.0;
constexpr double titleSize = 13.0;

constexpr double gridStepDecibels = 6.0;
constexpr double shallowestFloorDecibels = -24.0;
constexpr double deepestFloorDecibels = -60.0;
// Label steps in milliseconds, so that their text comes out exact.
constexpr std::array timeStepsMs{100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000};
constexpr double mostTimeLabels = 16.0;

struct SurfaceDestroyer {
    void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct ContextDestroyer {
    void operator()(cairo_t* context) const noexcept { cairo_destroy(context); }
};

// Where the plot's values land on the image.
class PlotArea {
public:
    // The lower limit of 1 ms keeps x() from dividing by zero when nothing was measured. The floor
    // has to be below zero, which floorFor ensures.
    PlotArea(double seconds, double floorDecibels) : seconds_(std::max(seconds, 1e-3)), floor_(floorDecibels) {}

    double x(double time) const { return marginLeft + time / seconds_ * width(); }
    // Level and floor are both negative, so their ratio grows downwards: -6 dB over a floor of -24
    // gives 0.25, and 30 + 0.25 * 244 = 91 pixels. Levels above 0 dB stay on the top line, and
    // those below the floor on the bottom one.
    double y(double decibels) const { return marginTop + std::clamp(decibels / floor_, 0.0, 1.0) * height(); }
    double left() const { return marginLeft; }
    double right() const { return marginLeft + width(); }
    double bottom() const { return marginTop + height(); }
    double seconds() const { return seconds_; }
    double floorDecibels() const { return floor_; }

private:
    static constexpr double width() { return areaWidth; }
    static double height() { return plotHeight - marginTop - marginBottom; }

    double seconds_;
    double floor_;
};

using Column = ReductionHistory::Column;

// Deep enough for the deepest reduction and a grid step to spare, on a grid line.
double floorFor(const std::vector<Column>& columns) {
    double deepest = 0.0;
    for (const Column& column : columns) {
        deepest = std::min(deepest, column.deepest);
    }
    // A deepest level of -23.5 dB gives ceil(24.5 / 6) = 5 steps and a floor of -30. Both limits
    // of the clamp are multiples of 6 too, so the bottom edge stays on a grid line.
    const double floor = -gridStepDecibels * std::ceil((1.0 - deepest) / gridStepDecibels);
    return std::clamp(floor, deepestFloorDecibels, shallowestFloorDecibels);
}

int timeStepMs(double seconds) {
    // Takes the first step that divides the duration into at most 16 parts: for 20 s, 1000 ms
    // would give 20 and 2000 ms gives 10. Durations beyond 9600 s fall back to the largest step.
    const auto* step = std::find_if(timeStepsMs.begin(), timeStepsMs.end(),
                                    [seconds](int ms) { return seconds * 1000.0 / ms <= mostTimeLabels; });
    return step != timeStepsMs.end() ? *step : timeStepsMs.back();
}

std::string shortestText(double value) {
    std::array<char, 32> digits{};
    // Without a precision, to_chars writes the fewest digits that read back as the same value,
    // whatever the locale: 0.5 becomes "0.5".
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

void setColour(cairo_t* context, const Colour& colour) {
    cairo_set_source_rgba(context, colour.red, colour.green, colour.blue, colour.alpha);
}

void drawLine(cairo_t* context, double x0, double y0, double x1, double y1, const Colour& colour) {
    setColour(context, colour);
    cairo_set_line_width(context, 1.0);
    // Half-pixel positions keep one-pixel lines sharp.
    cairo_move_to(context, std::round(x0) + 0.5, std::round(y0) + 0.5);
    cairo_line_to(context, std::round(x1) + 0.5, std::round(y1) + 0.5);
    cairo_stroke(context);
}

enum class Anchor { Right, Centre };

void drawLabel(cairo_t* context, const std::string& text, double x, double baseline, Anchor anchor) {
    cairo_text_extents_t extents{};
    // Measured with the font size set at this moment, so callers set the size before they draw
    // labels.
    cairo_text_extents(context, text.c_str(), &extents);
    const double width = extents.x_advance;
    cairo_move_to(context, anchor == Anchor::Right ? x - width : x - width / 2.0, baseline);
    cairo_show_text(context, text.c_str());
}

void drawDecibelGrid(cairo_t* context, const PlotArea& area) {
    cairo_set_font_size(context, fontSize);
    // Multiples of 6 are exact in a double, so the comparison with 0.0 holds and the last line
    // falls exactly on the floor.
    for (double decibels = 0.0; decibels >= area.floorDecibels(); decibels -= gridStepDecibels) {
        const double y = area.y(decibels);
        drawLine(context, area.left(), y, area.right(), y, decibels == 0.0 ? zeroLine : gridLine);
        setColour(context, labelText);
        drawLabel(context, decibels == 0.0 ? "0 dB" : shortestText(decibels), area.left() - 8.0, y + fontSize / 3.0,
                  Anchor::Right);
    }
}

void drawTimeAxis(cairo_t* context, const PlotArea& area) {
    const int stepMs = timeStepMs(area.seconds());
    // Counting in whole milliseconds keeps rounding errors from piling up along the axis.
    for (int ms = 0; ms <= static_cast<int>(area.seconds() * 1000.0); ms += stepMs) {
        const double x = area.x(ms / 1000.0);
        drawLine(context, x, marginTop, x, area.bottom(), gridLine);
        setColour(context, labelText);
        drawLabel(context, shortestText(ms / 1000.0) + "s", x, area.bottom() + fontSize + 6.0, Anchor::Centre);
    }
}

// Leaves a path that starts and ends on the 0 dB line, for the caller to fill or stroke. The
// member pointer picks which level of each column to follow; without columns the path is a flat
// line at 0 dB.
void traceColumns(cairo_t* context, const PlotArea& area, const std::vector<Column>& columns, double Column::*level,
                  double seconds) {
    cairo_move_to(context, area.x(0.0), area.y(0.0));
    for (const Column& column : columns) {
        cairo_line_to(context, area.x(column.time), area.y(column.*level));
    }
    cairo_line_to(context, area.x(seconds), area.y(0.0));
}

// With more windows than columns, the fill keeps every dip's depth and the line shows the usual level.
void drawCurve(cairo_t* context, const PlotArea& area, const std::vector<Column>& columns) {
    traceColumns(context, area, columns, &Column::deepest, area.seconds());
    // Closing runs back along 0 dB, so the fill covers the area between that line and the dips.
    cairo_close_path(context);
    setColour(context, curveFill);
    // Filling also clears the path, so the second trace starts afresh.
    cairo_fill(context);
    traceColumns(context, area, columns, &Column::mean, area.seconds());
    setColour(context, curveLine);
    cairo_set_line_width(context, 1.5);
    cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(context);
}

void drawTitle(cairo_t* context, std::string_view title) {
    cairo_set_font_size(context, titleSize);
    setColour(context, labelText);
    cairo_move_to(context, marginLeft, marginTop - 10.0);
    cairo_show_text(context, (std::string(title) + ": gain reduction").c_str());
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    // cairo delivers the file in pieces, each added to the end of the vector that reductionPlotPng
    // passes as the closure.
    auto& png = *static_cast<std::vector<unsigned char>*>(closure);
    png.insert(png.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::vector<unsigned char> reductionPlotPng(const ReductionMeter& reduction, std::string_view title) {
    const std::unique_ptr<cairo_surface_t, SurfaceDestroyer> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, plotWidth, plotHeight));
    const std::unique_ptr<cairo_t, ContextDestroyer> context(cairo_create(surface.get()));
    cairo_t* const draw = context.get();
    // The surface has no alpha channel, so this colour is what the translucent curve fill blends
    // with.
    setColour(draw, background);
    cairo_paint(draw);
    cairo_select_font_face(draw, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    const std::vector<Column> columns = reduction.history().columns(reduction.windowSeconds());
    // The duration counts a partial last window as a whole one, so the middle of every column lies
    // inside the area.
    const PlotArea area(reduction.seconds(), floorFor(columns));
    drawDecibelGrid(draw, area);
    drawTimeAxis(draw, area);
    drawCurve(draw, area, columns);
    drawTitle(draw, title);

    std::vector<unsigned char> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), appendTo, &png);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cannot draw the reduction plot: ") + cairo_status_to_string(status));
    }
    return png;
}

} // namespace render
