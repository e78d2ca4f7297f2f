/*
 * Renders a glyph offscreen with NanoVG and writes it as one SVG and two PNG files. The SVG is
 * made from the glyph commands alone, while both PNGs share one framebuffer and are drawn one
 * after the other. Each picture is cleared, drawn, read back and converted to plain alpha before
 * it is written.
 */
#include "kit/ui/LogoCapture.h"

#include "kit/capture/FileReplace.h"
#include "kit/capture/PngFile.h"
#include "kit/glyph/GlyphReplay.h"
#include "kit/glyph/NanoVgPen.h"
#include "kit/ui/Draw.h"
#include "kit/ui/FrameCapture.h"
#include "kit/ui/Framebuffer.h"

#include <nanovg.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kit::ui {

namespace {

// A path that cannot be written is skipped.
void writeText(const std::string& path, const std::string& text) {
    capture::replaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// One picture in the bound framebuffer, read back as it will be written.
std::vector<std::uint8_t> renderLogo(NVGcontext* vg, std::span<const glyph::GlyphCommand> glyph, std::uint32_t colour,
                                     std::optional<std::uint32_t> background) {
    constexpr auto size = static_cast<float>(ui::logoSize);
    // The framebuffer is reused, so the previous picture has to go first.
    ui::Framebuffer::clear();
    nvgBeginFrame(vg, size, size, 1.0f);
    if (background) {
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, size, size);
        nvgFillColor(vg, ui::rgb(*background));
        nvgFill(vg);
    }
    // The path is built once and stays current across nvgStroke calls, so each pass strokes the
    // same outline with its own width and alpha.
    nvgBeginPath(vg);
    glyph::NanoVgPen pen(vg);
    glyph::replayGlyph(glyph, ui::logoBox, pen);
    nvgLineCap(vg, NVG_ROUND);
    nvgLineJoin(vg, NVG_ROUND);
    for (const ui::StrokePass& pass : ui::logoStrokePasses()) {
        nvgStrokeColor(vg, ui::rgb(colour, pass.alpha));
        nvgStrokeWidth(vg, pass.width);
        nvgStroke(vg);
    }
    // NanoVG queues its drawing until the frame ends, so reading pixels any earlier would miss the
    // logo.
    nvgEndFrame(vg);
    std::vector<std::uint8_t> pixels = readPixels(ui::logoSize, ui::logoSize);
    unpremultiply(pixels);
    return pixels;
}

void writeLogoPng(NVGcontext* vg, const ui::Framebuffer& framebuffer, const std::string& path,
                  std::span<const glyph::GlyphCommand> glyph, std::uint32_t colour,
                  std::optional<std::uint32_t> background) {
    framebuffer.bind();
    const std::vector<std::uint8_t> pixels = renderLogo(vg, glyph, colour, background);
    ui::Framebuffer::unbind();
    capture::writePng(path, ui::logoSize, ui::logoSize, pixels);
}

} // namespace

void captureLogo(NVGcontext* vg, const std::string& prefix, std::span<const glyph::GlyphCommand> glyph,
                 std::uint32_t colour) {
    writeText(prefix + ".svg", ui::glyphSvg(glyph, colour));
    ui::Framebuffer framebuffer;
    // The SVG is already written by now, so a failure here costs only the PNGs.
    if (!framebuffer.ensure(vg, ui::logoSize, ui::logoSize))
        return;
    writeLogoPng(vg, framebuffer, prefix + ".png", glyph, colour, std::nullopt);
    writeLogoPng(vg, framebuffer, prefix + "-dark.png", glyph, colour, ui::palette::darkBox);
}

void unpremultiply(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        // Alpha 0 would divide by zero, and at 255 both forms are equal.
        if (alpha == 0 || alpha == 255)
            continue;
        // Colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. The cap catches a colour above its
        // alpha: 130 at 128 would give 258 and wrap around in a byte.
        for (std::size_t c = i; c < i + 3; ++c)
            rgba[c] = static_cast<std::uint8_t>(std::min(255u, rgba[c] * 255u / alpha));
    }
}

} // namespace kit::ui
