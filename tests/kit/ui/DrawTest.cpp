// The shared drawing operations, checked on a recording NanoVG back end.
#include "kit/ui/Draw.h"
#include "products/pumo/view/PumoView.h"
#include "tests/host/CommaLocale.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kit::Rect;
using kit::glyph::GlyphCommand;
using kittest::DrawCall;

// A real logo: the one product's.
const auto& productGlyph = qop::pumoLogo;

const kit::ui::Theme& duck = kit::ui::findTheme("duck");

float centreX(Rect r) {
    return r.x + r.w / 2;
}
float centreY(Rect r) {
    return r.y + r.h / 2;
}

// Compares position and size separately, so a failure names the side that is off. A tolerance of 0
// asks for identical values.
void expectRect(Rect actual, Rect expected, float tolerance = 0.01f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
    EXPECT_NEAR(actual.h, expected.h, tolerance);
}

// Gives each test a fresh canvas. The tests read the recorded calls back instead of looking at
// pixels.
class DrawTest : public ::testing::Test {
protected:
    // The theme is shared by the whole process and some tests switch it to "duck"; the first test
    // below expects to start from "example".
    void TearDown() override { kit::ui::setCurrentTheme(kit::ui::findTheme("example")); }

    NVGcontext* vg() const { return canvas.vg(); }

    kittest::RecordingCanvas canvas;
};

TEST_F(DrawTest, ColoursComeFromTheCurrentTheme) {
    EXPECT_EQ(kit::ui::currentTheme().name, "example");
    // Without a second argument the colour is opaque. The value is a copy made under the current
    // theme, so a later switch does not alter it.
    const NVGcolor exampleAccent = kit::ui::themeColour(kit::ui::slot::accent);
    EXPECT_FLOAT_EQ(exampleAccent.r, 0xA4 / 255.0f);
    EXPECT_FLOAT_EQ(exampleAccent.a, 1.0f);

    kit::ui::setCurrentTheme(duck);
    EXPECT_EQ(kit::ui::currentTheme().name, "duck");
    // The second argument replaces the alpha and leaves the three colour components alone.
    const NVGcolor text = kit::ui::themeColour(kit::ui::slot::textOnAccent, 0.5f);
    EXPECT_FLOAT_EQ(text.r, 0x14 / 255.0f);
    EXPECT_FLOAT_EQ(text.g, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(text.b, 0x14 / 255.0f);
    EXPECT_FLOAT_EQ(text.a, 0.5f);
}

TEST_F(DrawTest, RgbSplitsTheComponents) {
    // The components are 0xFF, 0x80 and 0x01, that is 255, 128 and 1, each divided by 255. Three
    // different values would expose swapped channels.
    const NVGcolor c = kit::ui::rgb(0xFF8001, 0.25f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 1 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 0.25f);
}

// The corner radius shows where the straight top edge begins and the left edge's
// straight part begins.
TEST_F(DrawTest, RoundedRectRadiusFitsTheRectangle) {
    struct Case {
        Rect rect;
        float radius;
        float used;
    };
    // The radius is held to half the shorter side: a height of 6 allows 3 and a width of 5 allows
    // 2.5, although 4 was asked for.
    const Case cases[] = {
        {{10, 20, 40, 6}, 4, 3},    // limited by the height, round rather than elliptic
        {{10, 20, 40, 20}, 4, 4},   // fits
        {{10, 20, 5, 30}, 4, 2.5f}, // limited by the width
        {{10, 20, 40, 20}, 0, 0},   // square corners
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.w << " x " << c.rect.h << " radius " << c.radius);
        canvas.clear();
        kit::ui::roundedRect(vg(), c.rect, c.radius);
        nvgFill(vg());
        ASSERT_EQ(canvas.fills().size(), 1u);
        const DrawCall fill = canvas.fills()[0];
        expectRect(fill.bounds, c.rect);
        // Both searches start at the far end of their edge and move towards the corner with each
        // outline point that lies on the edge. What remains is the point nearest the corner, and
        // its distance from the corner is the radius used.
        float topEdgeStart = c.rect.right();
        float leftEdgeStart = c.rect.bottom();
        for (const kit::Point& p : fill.outline) {
            if (p.y == c.rect.y)
                topEdgeStart = std::min(topEdgeStart, p.x);
            if (p.x == c.rect.x)
                leftEdgeStart = std::min(leftEdgeStart, p.y);
        }
        EXPECT_NEAR(topEdgeStart, c.rect.x + c.used, 0.001f);
        EXPECT_NEAR(leftEdgeStart, c.rect.y + c.used, 0.001f);
    }
}

// One fill after two calls must contain the second rectangle alone. If the function did not begin
// a path, both would be filled together and the path count would be 2.
TEST_F(DrawTest, RoundedRectStartsANewPath) {
    kit::ui::roundedRect(vg(), {0, 0, 10, 10}, 2);
    kit::ui::roundedRect(vg(), {50, 50, 10, 10}, 2);
    nvgFill(vg());
    ASSERT_EQ(canvas.fills().size(), 1u);
    EXPECT_EQ(canvas.fills()[0].pathCount, 1);
    expectRect(canvas.fills()[0].bounds, {50, 50, 10, 10});
}

TEST(UpperTest, RaisesAsciiLettersOnly) {
    EXPECT_EQ(kit::ui::upper("send to b1"), "SEND TO B1");
    EXPECT_EQ(kit::ui::upper("Glow/Trails -6 dB"), "GLOW/TRAILS -6 DB");
    EXPECT_EQ(kit::ui::upper("\xc3\xa4"), "\xc3\xa4"); // UTF-8 bytes pass unchanged
    EXPECT_EQ(kit::ui::upper(""), "");
}

TEST_F(DrawTest, LabelWidthMeasuresTheLabelStyle) {
    const float width = kit::ui::labelWidth(vg(), "depth");
    EXPECT_GT(width, 0);
    // The label is measured in upper case with a letter spacing of 1, so the same text with a
    // spacing of 0 has to come out narrower.
    EXPECT_FLOAT_EQ(width, kit::ui::textWidth(vg(), "DEPTH", kit::ui::font::monoMedium, 11, 1));
    EXPECT_GT(width, kit::ui::textWidth(vg(), "DEPTH", kit::ui::font::monoMedium, 11, 0));
    EXPECT_FLOAT_EQ(kit::ui::labelWidth(vg(), ""), 0);
}

TEST_F(DrawTest, TextOperationsResetTheLetterSpacing) {
    // Sets face and size but deliberately not the spacing, so any spacing left in the NanoVG state
    // by a drawing call would show up as a wider result.
    const auto plainWidth = [this] {
        nvgFontFace(vg(), kit::ui::font::mono);
        nvgFontSize(vg(), 12);
        return nvgTextBounds(vg(), 0, 0, "SPACING", nullptr, nullptr);
    };
    const float unspaced = plainWidth();
    kit::ui::textWidth(vg(), "x", kit::ui::font::mono, 12, 3);
    EXPECT_FLOAT_EQ(plainWidth(), unspaced);
    kit::ui::drawText(vg(), 0, 0, "x", kit::ui::font::mono, 12, kit::ui::rgb(0xFFFFFF), NVG_ALIGN_LEFT, 3);
    EXPECT_FLOAT_EQ(plainWidth(), unspaced);
    kit::ui::drawLabel(vg(), 0, 0, "x", kit::ui::rgb(0xFFFFFF), NVG_ALIGN_LEFT);
    EXPECT_FLOAT_EQ(plainWidth(), unspaced);
}

TEST_F(DrawTest, DrawTextUsesColourAndAlignment) {
    const NVGcolor colour = kit::ui::rgb(0x9B948B, 0.5f);
    // The same anchor point is used twice: first as the centre of the text, then as its top right
    // corner.
    kit::ui::drawText(vg(), 200, 100, "Ready", kit::ui::font::mono, 12, colour, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    kit::ui::drawText(vg(), 200, 100, "Ready", kit::ui::font::mono, 12, colour, NVG_ALIGN_RIGHT | NVG_ALIGN_TOP);
    ASSERT_EQ(canvas.texts().size(), 2u);
    const DrawCall centred = canvas.texts()[0];
    EXPECT_EQ(centred.glyphCount, 5);
    EXPECT_EQ(centred.rgb(), 0x9B948Bu);
    EXPECT_FLOAT_EQ(centred.alpha(), 0.5f);
    EXPECT_NEAR(centreX(centred.bounds), 200, 1.5f);
    EXPECT_NEAR(centreY(centred.bounds), 100, 2.0f);
    const DrawCall rightTop = canvas.texts()[1];
    EXPECT_NEAR(rightTop.bounds.right(), 200, 1.5f);
    EXPECT_GE(rightTop.bounds.y, 100);

    canvas.clear();
    // Empty text must not leave even an empty draw call behind.
    kit::ui::drawText(vg(), 0, 0, "", kit::ui::font::mono, 12, colour, NVG_ALIGN_LEFT);
    EXPECT_TRUE(canvas.calls().empty());
}

// A label is the upper-case text in "mono-medium" 11 with spacing 1; capitals
// reach higher than a lower-case x.
TEST_F(DrawTest, DrawLabelDrawsTheUpperCaseLabelStyle) {
    const NVGcolor colour = kit::ui::rgb(0xECE7E1);
    const int align = NVG_ALIGN_RIGHT | NVG_ALIGN_BASELINE;
    kit::ui::drawText(vg(), 100, 50, "xy", kit::ui::font::monoMedium, 11, colour, align, 1);
    kit::ui::drawText(vg(), 100, 50, "XY", kit::ui::font::monoMedium, 11, colour, align, 1);
    // Passed in lower case, it has to match the second text, drawn from capitals, with no
    // tolerance at all. The first text shows that the comparison can tell the two cases apart.
    kit::ui::drawLabel(vg(), 100, 50, "xy", colour, align);
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_LT(texts[1].bounds.y, texts[0].bounds.y);
    expectRect(texts[2].bounds, texts[1].bounds, 0);
    EXPECT_EQ(texts[2].rgb(), 0xECE7E1u);
}

TEST_F(DrawTest, KeyFaceShowsADarkEdgeBelowTheFace) {
    const Rect rect{10, 20, 60, 24};
    kit::ui::drawKeyFace(vg(), rect, kit::ui::rgb(0x123456));
    const auto fills = canvas.fills();
    ASSERT_EQ(fills.size(), 2u);
    expectRect(fills[0].bounds, rect);
    // The edge is a half-and-half mix of (42, 39, 36) and (5, 5, 5), so red is 23.5 / 255. It does
    // not depend on the face colour passed in.
    EXPECT_FLOAT_EQ(fills[0].colour().r, (42 + 5) / 2.0f / 255);
    EXPECT_FLOAT_EQ(fills[0].colour().g, (39 + 5) / 2.0f / 255);
    EXPECT_FLOAT_EQ(fills[0].colour().b, (36 + 5) / 2.0f / 255);
    // The face leaves the lowest 2 of the 24 units uncovered, and that strip is the visible edge.
    // The edge therefore has to be filled first, over the full rectangle.
    expectRect(fills[1].bounds, {10, 20, 60, 22});
    EXPECT_EQ(fills[1].rgb(), 0x123456u);
}

TEST_F(DrawTest, KeyBoxColoursFollowItsState) {
    struct Case {
        bool selected;
        bool hovered;
        std::uint32_t face;
        std::uint32_t text;
    };
    // Selection outranks hover: the first two rows expect the same colours. Hover shows on an
    // unselected key, where it lightens both face and text.
    const Case cases[] = {
        {true, false, 0xE67DE3, 0x141014},
        {true, true, 0xE67DE3, 0x141014},
        {false, true, 0x34302C, 0xECE7E1},
        {false, false, 0x2A2724, 0x9B948B},
    };
    kit::ui::setCurrentTheme(duck);
    const Rect rect{100, 40, 48, 22};
    // The label centred on the face, above the 2-unit edge.
    kit::ui::drawLabel(vg(), 124, 50, "a", kit::ui::rgb(0), NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    ASSERT_EQ(canvas.texts().size(), 1u);
    // Taken as a copy, because the canvas is cleared for each case below.
    const Rect labelBounds = canvas.texts()[0].bounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << " hovered " << c.hovered);
        canvas.clear();
        kit::ui::drawKeyBox(vg(), rect, "a", c.selected, c.hovered);
        const auto fills = canvas.fills();
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[1].rgb(), c.face);
        const auto texts = canvas.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rgb(), c.text);
        expectRect(texts[0].bounds, labelBounds);
    }
}

// The glow is a radial gradient filled before the dot, so the dot lies on top of it. The dot has a
// radius of 4 and the glow reaches out to 10.
TEST_F(DrawTest, LitDotGlows) {
    const NVGcolor lit = kit::ui::rgb(0xE67DE3, 0.8f);
    kit::ui::drawDot(vg(), {30, 40}, true, lit, kit::ui::rgb(0x341833));
    const auto fills = canvas.fills();
    ASSERT_EQ(fills.size(), 2u);

    const DrawCall glow = fills[0];
    expectRect(glow.bounds, {20, 30, 20, 20}, 0.05f);
    EXPECT_FALSE(glow.isSolid());
    EXPECT_FLOAT_EQ(glow.paint.xform[4], 30); // centred on the dot
    EXPECT_FLOAT_EQ(glow.paint.xform[5], 40);
    // NanoVG stores a radial gradient as the mean of its two radii and their difference. With 4
    // and 10 that is a radius of 7 and a feather of 6, so 7 - 3 gives back the inner one and 7 + 3
    // the outer.
    EXPECT_FLOAT_EQ(glow.paint.radius - glow.paint.feather / 2, 4); // inner radius
    EXPECT_FLOAT_EQ(glow.paint.radius + glow.paint.feather / 2, 10);
    EXPECT_EQ(glow.rgb(), 0xE67DE3u);
    // The glow starts at 45 percent of the dot's own alpha, here 0.36, and fades to nothing at the
    // outer radius.
    EXPECT_FLOAT_EQ(glow.paint.innerColor.a, 0.8f * 0.45f);
    EXPECT_FLOAT_EQ(glow.paint.outerColor.a, 0);

    const DrawCall dot = fills[1];
    expectRect(dot.bounds, {26, 36, 8, 8}, 0.05f);
    EXPECT_TRUE(dot.isSolid());
    EXPECT_EQ(dot.rgb(), 0xE67DE3u);
    EXPECT_FLOAT_EQ(dot.alpha(), 0.8f);
}

TEST_F(DrawTest, UnlitDotIsOnlyTheDot) {
    kit::ui::setCurrentTheme(duck);
    // With no colours given, the theme supplies them: a dim one for the unlit dot and the accent
    // for the lit one.
    kit::ui::drawDot(vg(), {30, 40}, false);
    ASSERT_EQ(canvas.fills().size(), 1u);
    expectRect(canvas.fills()[0].bounds, {26, 36, 8, 8}, 0.05f);
    EXPECT_EQ(canvas.fills()[0].rgb(), 0x341833u);

    canvas.clear();
    kit::ui::drawDot(vg(), {30, 40}, true);
    ASSERT_EQ(canvas.fills().size(), 2u);
    EXPECT_EQ(canvas.fills()[1].rgb(), 0xE67DE3u);
}

TEST_F(DrawTest, StrokeGlowAddsTwoFaintWiderStrokes) {
    struct Pass {
        float width;
        float alpha;
    };
    struct Case {
        float glow;
        std::vector<Pass> passes;
    };
    // For glow g and stroke width w, the passes are w(1 + 8g) wide at alpha 0.07g, then w(1 + 3g)
    // at 0.2g, then the stroke itself. With w = 2 and g = 0.5 that makes 10, 5 and 2. Zero or a
    // negative glow leaves the plain stroke.
    const Case cases[] = {
        {0, {{2, 1}}},
        {-1, {{2, 1}}},
        {0.5f, {{10, 0.035f}, {5, 0.1f}, {2, 1}}},
        {1, {{18, 0.07f}, {8, 0.2f}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "glow " << c.glow);
        canvas.clear();
        // The caller supplies the path and strokeGlow strokes it up to three times, widest first
        // so that the full-strength line ends on top.
        nvgBeginPath(vg());
        nvgMoveTo(vg(), 10, 10);
        nvgLineTo(vg(), 100, 10);
        kit::ui::strokeGlow(vg(), kit::ui::rgb(0xE67DE3), 2, c.glow);
        const auto strokes = canvas.strokes();
        ASSERT_EQ(strokes.size(), c.passes.size());
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            EXPECT_FLOAT_EQ(strokes[i].strokeWidth, c.passes[i].width);
            EXPECT_FLOAT_EQ(strokes[i].alpha(), c.passes[i].alpha);
            EXPECT_EQ(strokes[i].rgb(), 0xE67DE3u);
        }
    }
}

TEST_F(DrawTest, GlyphIsStrokedInItsBoxAndLeavesTheStateAsItWas) {
    const Rect box{100, 200, 24, 24};
    // A glow of 0.5 produces three strokes: two faint ones, then the crisp one examined below.
    kit::ui::drawGlyph(vg(), box, productGlyph, kit::ui::rgb(0xE67DE3), 0.5f);
    const auto strokes = canvas.strokes();
    ASSERT_EQ(strokes.size(), 3u);
    const DrawCall crisp = strokes[2];
    // The line width scales with the box: 0.08 of 24 is 1.92. The widest glow pass is 1 + 8 * 0.5
    // = 5 times that.
    const float width = 0.08f * 24;
    EXPECT_FLOAT_EQ(crisp.strokeWidth, width);
    EXPECT_FLOAT_EQ(strokes[0].strokeWidth, 5 * width);
    // Round caps and joins reach half the width past the end points and corners.
    expectRect(crisp.bounds,
               {100 + 0.08f * 24 - width / 2, 200 + 0.24f * 24 - width / 2, 0.84f * 24 + width, 0.56f * 24 + width},
               0.05f);

    canvas.clear();
    // A bare line drawn with no settings of its own, so its width and ends reveal anything
    // drawGlyph left behind in the NanoVG state. Round caps would make it longer than 10.
    nvgBeginPath(vg());
    nvgMoveTo(vg(), 0, 0);
    nvgLineTo(vg(), 10, 0);
    nvgStroke(vg());
    ASSERT_EQ(canvas.strokes().size(), 1u);
    EXPECT_FLOAT_EQ(canvas.strokes()[0].strokeWidth, 1);       // NanoVG's default again
    expectRect(canvas.strokes()[0].bounds, {0, -0.5f, 10, 1}); // butt caps again
}

// getline drops the newlines, so the result is the same with or without one at the end of the
// text; the document test checks the last character separately.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TEST(GlyphSvgTest, ProductGlyphDocument) {
    const std::string svg = kit::ui::glyphSvg(productGlyph, duck.colours[kit::ui::slot::accent]);
    // The glyph's unit square is mapped to 192 units inside a margin of 32. Its first point,
    // (0.08, 0.24), becomes 32 + 15.36 = 47.36 and 32 + 46.08 = 78.08.
    const std::string data = "M 47.36 78.08 L 81.92 78.08 L 93.44 185.60 C 108.80 108.80 139.52 78.08 208.64 78.08";
    // Seventeen strokes of one path, widest first. The last is the crisp line, 0.08 * 192 = 15.36,
    // and the ones before it grow in steps of 3.6 up to 15.36 + 16 * 3.6 = 72.96.
    const std::vector<std::string> widths{"72.96", "69.36", "65.76", "62.16", "58.56", "54.96",
                                          "51.36", "47.76", "44.16", "40.56", "36.96", "33.36",
                                          "29.76", "26.16", "22.56", "18.96", "15.36"};
    std::vector<std::string> expected{
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">)",
        R"(<g fill="none" stroke="#e67de3" stroke-linecap="round" stroke-linejoin="round">)",
    };
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // Sixteen strokes at 0.050 build up the glow by overlapping, and the narrowest one is
        // fully opaque.
        const std::string opacity = i + 1 < widths.size() ? "0.050" : "1.000";
        expected.push_back("<path stroke-width=\"" + widths[i] + "\" stroke-opacity=\"" + opacity + "\" d=\"" + data +
                           "\"/>");
    }
    expected.push_back("</g>");
    expected.push_back("</svg>");
    EXPECT_EQ(lines(svg), expected);
    EXPECT_EQ(svg.back(), '\n');
    EXPECT_NE(
        svg.find("\n<path stroke-width=\"72.96\" stroke-opacity=\"0.050\" d=\"M 47.36 78.08 L 81.92 78.08 L 93.44 "
                 "185.60 C 108.80 108.80 139.52 78.08 208.64 78.08\"/>\n<path "),
        std::string::npos);
}

TEST(GlyphSvgTest, ColourIsSixHexDigits) {
    // Small values keep their leading zeros, and bits above the lowest 24 are dropped, so
    // 0xFF123456 is written as 123456.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x00000A, "stroke=\"#00000a\""},
        {0xFF123456, "stroke=\"#123456\""},
        {0xFFFFFF, "stroke=\"#ffffff\""},
    };
    for (const auto& [colour, expected] : cases)
        EXPECT_NE(kit::ui::glyphSvg(productGlyph, colour).find(expected), std::string::npos) << expected;
}

using GlyphSvgLocaleTest = testhost::CommaLocaleTest;

TEST_F(GlyphSvgLocaleTest, DecimalPointWhateverTheLocale) {
    const std::string svg = kit::ui::glyphSvg(productGlyph, 0xE67DE3);
    // The document holds no comma by design, neither in its attributes nor in the path data, so
    // finding one means a number was written with the locale's decimal comma.
    EXPECT_EQ(svg.find(','), std::string::npos) << svg;
}

} // namespace
