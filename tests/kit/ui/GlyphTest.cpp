// Glyph pens and the replay that maps glyph fractions into a box.
#include "kit/glyph/GlyphReplay.h"
#include "kit/glyph/NanoVgPen.h"
#include "kit/glyph/SvgPen.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using kit::Point;
using kit::Rect;
using kit::glyph::GlyphCommand;
using kit::glyph::GlyphOp;

// Writes each command as a letter and its points, to see the replay's mapping.
class TracePen final : public kit::glyph::Pen {
public:
    void moveTo(Point p) override { add("M", {p}); }
    void lineTo(Point p) override { add("L", {p}); }
    void quadTo(Point c, Point e) override { add("Q", {c, e}); }
    void cubicTo(Point c1, Point c2, Point e) override { add("C", {c1, c2, e}); }

    std::vector<std::string> commands;

private:
    // Rounding to whole numbers keeps small float errors of the mapping out of the compared text.
    void add(const char* letter, std::initializer_list<Point> points) {
        std::string text = letter;
        for (const Point& p : points)
            text.append(" ")
                .append(std::to_string(std::lround(p.x)))
                .append(",")
                .append(std::to_string(std::lround(p.y)));
        commands.push_back(text);
    }
};

TEST(GlyphReplayTest, MapsEveryPointIntoTheBox) {
    // A command stores its end point first and its control points after it, while the pen takes
    // the control points first. The quadratic's end (0.5, 0.2) thus comes out last, as 60,30.
    const GlyphCommand glyph[] = {
        {GlyphOp::MoveTo, 0.0f, 0.0f},
        {GlyphOp::LineTo, 1.0f, 1.0f},
        {GlyphOp::QuadTo, 0.5f, 0.2f, 0.1f, 0.4f},
        {GlyphOp::CubicTo, 0.3f, 0.6f, 0.2f, 0.8f, 0.9f, 0.5f},
    };
    TracePen pen;
    // A fraction is scaled by the box's size and then moved by its origin: (1, 1) becomes 10 + 100
    // and 20 + 50, which is 110,70.
    kit::glyph::replayGlyph(glyph, Rect{10, 20, 100, 50}, pen);
    const std::vector<std::string> expected{"M 10,20", "L 110,70", "Q 20,40 60,30", "C 30,60 100,45 40,50"};
    EXPECT_EQ(pen.commands, expected);
}

TEST(SvgPenTest, WritesOneCommandPerCallWithTwoDecimals) {
    kit::glyph::SvgPen pen;
    EXPECT_EQ(pen.pathData(), "");
    pen.moveTo({1, 2});
    // 3.256 has to round up to 3.26 and, in the next call, 0.004 down to 0.00, so both directions
    // are covered.
    pen.lineTo({3.256f, -4.5f});
    pen.quadTo({0.004f, 10}, {1234.5f, 0});
    pen.cubicTo({1, 1}, {2, 2}, {3, 3});
    EXPECT_EQ(pen.pathData(), "M 1.00 2.00 L 3.26 -4.50 Q 0.00 10.00 1234.50 0.00 C 1.00 1.00 2.00 2.00 3.00 3.00");
}

// The flattened path's extent shows that the curve went through its control points.
TEST(NanoVgPenTest, CurvesFollowTheirControlPoints) {
    struct Case {
        const char* name;
        GlyphCommand curve;
        // Y grows downwards, so the lowest point is the largest y.
        float bottom; // lowest point of the curve from (0, 0) to (100, 0)
    };
    // Halfway along, the quadratic with its control at y 100 reaches 2 * 0.25 * 100 = 50. The
    // cubic has two controls at 100 and reaches 2 * 0.375 * 100 = 75. A pen that mixed up control
    // and end points would give another extent.
    const Case cases[] = {
        {"line", {GlyphOp::LineTo, 1.0f, 0.0f}, 0.0f},
        {"quadratic", {GlyphOp::QuadTo, 1.0f, 0.0f, 0.5f, 1.0f}, 50.0f},
        {"cubic", {GlyphOp::CubicTo, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, 75.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kittest::RecordingCanvas canvas;
        // The pen adds to the context's current path, so the path has to be begun before the
        // replay and filled after it.
        nvgBeginPath(canvas.vg());
        kit::glyph::NanoVgPen pen(canvas.vg());
        const GlyphCommand glyph[] = {{GlyphOp::MoveTo, 0.0f, 0.0f}, c.curve};
        kit::glyph::replayGlyph(glyph, Rect{0, 0, 100, 100}, pen);
        nvgFill(canvas.vg());
        // Stops the test here if nothing was recorded, since the next line indexes the first fill.
        ASSERT_EQ(canvas.fills().size(), 1u);
        const Rect bounds = canvas.fills()[0].bounds;
        EXPECT_FLOAT_EQ(bounds.x, 0);
        EXPECT_FLOAT_EQ(bounds.right(), 100);
        // Flattening replaces the curve by short straight lines, which can miss its lowest point
        // slightly.
        EXPECT_NEAR(bounds.bottom(), c.bottom, 0.5f);
    }
}

} // namespace
