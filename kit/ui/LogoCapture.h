#pragma once

#include "kit/glyph/GlyphCommand.h"

#include <cstdint>
#include <span>
#include <string>

struct NVGcontext;

namespace kit::ui {

// Writes the logo glyph in this 0x00RRGGBB colour as prefix + ".svg", as
// prefix + ".png" on a transparent square and as prefix + "-dark.png" on the
// dark box colour. Draws offscreen in vg's context, which must be current,
// outside any NanoVG frame; it leaves the window's framebuffer bound.
void captureLogo(NVGcontext* vg, const std::string& prefix, std::span<const glyph::GlyphCommand> glyph,
                 std::uint32_t colour);

// NanoVG draws with premultiplied alpha; picture files carry plain colour.
void unpremultiply(std::span<std::uint8_t> rgba);

} // namespace kit::ui
