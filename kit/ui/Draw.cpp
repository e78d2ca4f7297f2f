/*
 * Draws labels, keys, dots and glowing strokes through NanoVG and builds the logo as SVG text.
 * Colours come from the fixed palette or from the current theme, a single pointer shared by all
 * drawing here and read anew at each themeColour call. Measuring and drawing text share one style
 * setup, so widths agree with what appears. A glyph is replayed into a pen, which feeds either the
 * NanoVG path or an SVG path string from the same commands.
 */
#include "kit/ui/Draw.h"

#include "kit/core/NumberText.h"
#include "kit/glyph/GlyphReplay.h"
#include "kit/glyph/NanoVgPen.h"
#include "kit/glyph/SvgPen.h"

#include <algorithm>
#include <charconv>
#include <locale>

namespace kit::ui {

namespace {

// Starts at a theme so that drawing before the first setCurrentTheme has one to read. Only the
// address is kept.
const Theme* theme = &findTheme("example");

constexpr float labelSize = 11.0f;
constexpr float labelSpacing = 1.0f;
constexpr float keyRadius = 3.0f;
// Height of the darker strip that stays visible below a key's face.
constexpr float keyEdge = 2.0f;
constexpr float dotRadius = 4.0f;
constexpr float dotGlowRadius = 10.0f;

// These settings stay in the context, which is why textWidth and drawText set the letter spacing
// back to 0 when done.
void setTextStyle(NVGcontext* vg, const char* face, float size, float spacing) {
    nvgFontFace(vg, face);
    nvgFontSize(vg, size);
    nvgTextLetterSpacing(vg, spacing);
}

void fillCircle(NVGcontext* vg, Point centre, float radius, NVGcolor colour) {
    nvgBeginPath(vg);
    nvgCircle(vg, centre.x, centre.y, radius);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

// to_chars writes no leading zeros, so 0x00FF12 comes out as "ff12" and is padded to "00ff12". The
// mask limits the text to six digits, which keeps the padding count from going below zero.
std::string hexColour(std::uint32_t colour) {
    std::array<char, 8> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), colour & 0xFFFFFFu, 16);
    const std::string_view text(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
    std::string padded(6 - text.size(), '0');
    return padded.append(text);
}

} // namespace

NVGcolor rgb(std::uint32_t colour, float alpha) {
    const auto component = [colour](int shift) { return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f; };
    return nvgRGBAf(component(16), component(8), component(0), alpha);
}

void setCurrentTheme(const Theme& current) {
    theme = &current;
}

const Theme& currentTheme() {
    return *theme;
}

NVGcolor themeColour(int slot, float alpha) {
    // The cast turns a negative slot into a huge index, so at() rejects it like one past the end.
    return rgb(theme->colours.at(static_cast<std::size_t>(slot)), alpha);
}

void roundedRect(NVGcontext* vg, Rect rect, float radius) {
    nvgBeginPath(vg);
    // The radius is held to half the shorter side: a 10 by 4 rectangle asked for 3 gets 2. The
    // path is left for the caller to fill or stroke.
    nvgRoundedRect(vg, rect.x, rect.y, rect.w, rect.h, std::min({radius, rect.w / 2, rect.h / 2}));
}

std::string upper(std::string_view text) {
    std::string result(text);
    // The classic locale changes only a to z, whatever locale the host has set, and leaves the
    // bytes of multi-byte UTF-8 characters alone.
    std::use_facet<std::ctype<char>>(std::locale::classic()).toupper(result.data(), result.data() + result.size());
    return result;
}

float labelWidth(NVGcontext* vg, std::string_view text) {
    return textWidth(vg, upper(text), font::monoMedium, labelSize, labelSpacing);
}

void drawLabel(NVGcontext* vg, float x, float y, std::string_view text, NVGcolor colour, int align) {
    drawText(vg, x, y, upper(text), font::monoMedium, labelSize, colour, align, labelSpacing);
}

float textWidth(NVGcontext* vg, std::string_view text, const char* face, float size, float spacing) {
    // An empty view may hold a null pointer, and NanoVG takes a null end as a request to look for
    // the terminating zero.
    if (text.empty())
        return 0.0f;
    setTextStyle(vg, face, size, spacing);
    const float width = nvgTextBounds(vg, 0, 0, text.data(), text.data() + text.size(), nullptr);
    nvgTextLetterSpacing(vg, 0);
    return width;
}

void drawText(NVGcontext* vg, float x, float y, std::string_view text, const char* face, float size, NVGcolor colour,
              int align, float spacing) {
    if (text.empty())
        return;
    setTextStyle(vg, face, size, spacing);
    nvgFillColor(vg, colour);
    nvgTextAlign(vg, align);
    nvgText(vg, x, y, text.data(), text.data() + text.size());
    nvgTextLetterSpacing(vg, 0);
}

// The whole rectangle is filled in the darker mix first, then the face goes over all but its
// lowest keyEdge units, which gives the key its raised look.
void drawKeyFace(NVGcontext* vg, Rect rect, NVGcolor face) {
    roundedRect(vg, rect, keyRadius);
    nvgFillColor(vg, nvgLerpRGBA(rgb(palette::keyFace), rgb(palette::darkBox), 0.5f));
    nvgFill(vg);
    roundedRect(vg, {rect.x, rect.y, rect.w, rect.h - keyEdge}, keyRadius);
    nvgFillColor(vg, face);
    nvgFill(vg);
}

void drawKeyBox(NVGcontext* vg, Rect rect, std::string_view text, bool selected, bool hovered) {
    // Selection wins over hover for face and ink alike, so a selected key looks the same under the
    // pointer.
    const NVGcolor face = selected  ? themeColour(slot::accent)
                          : hovered ? rgb(palette::keyFaceHover)
                                    : rgb(palette::keyFace);
    const NVGcolor ink = selected  ? themeColour(slot::textOnAccent)
                         : hovered ? rgb(palette::primaryText)
                                   : rgb(palette::secondaryText);
    drawKeyFace(vg, rect, face);
    // The text is centred on the face, not on the whole key: at y 0 and height 30 it sits at 14.
    drawLabel(vg, rect.x + rect.w / 2, rect.y + (rect.h - keyEdge) / 2, text, ink, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
}

void drawDot(NVGcontext* vg, Point pos, bool lit) {
    drawDot(vg, pos, lit, themeColour(slot::accent), themeColour(slot::darkAccent));
}

void drawDot(NVGcontext* vg, Point pos, bool lit, NVGcolor litColour, NVGcolor unlitColour) {
    if (!lit) {
        fillCircle(vg, pos, dotRadius, unlitColour);
        return;
    }
    nvgBeginPath(vg);
    nvgCircle(vg, pos.x, pos.y, dotGlowRadius);
    // The glow begins at the dot's rim with 45% of the colour's alpha and fades to nothing at
    // dotGlowRadius; the solid dot then covers the middle.
    nvgFillPaint(vg, nvgRadialGradient(vg, pos.x, pos.y, dotRadius, dotGlowRadius,
                                       nvgTransRGBAf(litColour, litColour.a * 0.45f), nvgTransRGBAf(litColour, 0)));
    nvgFill(vg);
    fillCircle(vg, pos, dotRadius, litColour);
}

// Strokes the current path, which NanoVG keeps between strokes, from widest to narrowest. Width 2
// with glow 1 gives 18 at alpha 0.07, 8 at 0.2, then 2 in the colour itself.
void strokeGlow(NVGcontext* vg, NVGcolor colour, float width, float glow) {
    if (glow > 0) {
        nvgStrokeWidth(vg, (8 * glow + 1) * width);
        nvgStrokeColor(vg, nvgTransRGBAf(colour, 0.07f * glow));
        nvgStroke(vg);
        nvgStrokeWidth(vg, (3 * glow + 1) * width);
        nvgStrokeColor(vg, nvgTransRGBAf(colour, 0.2f * glow));
        nvgStroke(vg);
    }
    nvgStrokeWidth(vg, width);
    nvgStrokeColor(vg, colour);
    nvgStroke(vg);
}

void drawGlyph(NVGcontext* vg, Rect rect, std::span<const glyph::GlyphCommand> glyph, NVGcolor colour, float glow) {
    // Save and restore keep the round caps and joins, and the stroke settings, from reaching later
    // drawing.
    nvgSave(vg);
    nvgBeginPath(vg);
    glyph::NanoVgPen pen(vg);
    glyph::replayGlyph(glyph, rect, pen);
    nvgLineCap(vg, NVG_ROUND);
    nvgLineJoin(vg, NVG_ROUND);
    // The line scales with the box: a width of 192, as in logoBox, gives 15.36, the same as the
    // logo's crisp pass.
    strokeGlow(vg, colour, 0.08f * rect.w, glow);
    nvgRestore(vg);
}

std::array<StrokePass, 17> logoStrokePasses() {
    std::array<StrokePass, 17> passes{};
    // Sixteen faint passes narrow in steps of 3.6, from 72.96 down to 18.96. Their overlap builds
    // up the glow towards the centre line.
    for (std::size_t i = 0; i + 1 < passes.size(); ++i)
        passes[i] = {(1.0f - static_cast<float>(i) / 16.0f) * 57.6f + 15.36f, 0.05f};
    passes.back() = {15.36f, 1.0f};
    return passes;
}

std::string glyphSvg(std::span<const glyph::GlyphCommand> glyph, std::uint32_t colour) {
    glyph::SvgPen pen;
    glyph::replayGlyph(glyph, logoBox, pen);
    const std::string size = std::to_string(logoSize);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    svg.append(size).append("\" height=\"").append(size).append("\" viewBox=\"0 0 ");
    svg.append(size).append(" ").append(size).append("\">\n");
    svg.append("<g fill=\"none\" stroke=\"#").append(hexColour(colour));
    svg.append("\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n");
    // The glyph was replayed once, and each pass repeats the same path data. SVG paints in
    // document order, so the opaque pass, last in the array, ends up on top.
    for (const StrokePass& pass : logoStrokePasses()) {
        svg.append("<path ");
        svg.append("stroke-width=\"").append(formatFixed(pass.width, 2));
        svg.append("\" stroke-opacity=\"").append(formatFixed(pass.alpha, 3)).append("\"");
        svg.append(" d=\"").append(pen.pathData()).append("\"/>\n");
    }
    svg.append("</g>\n</svg>\n");
    return svg;
}

} // namespace kit::ui
