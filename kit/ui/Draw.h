#pragma once

// The drawing operations every widget is built from, the fonts by role, the
// current theme and the fixed palette.
#include "kit/core/Geometry.h"
#include "kit/glyph/GlyphCommand.h"
#include "kit/ui/Theme.h"

#include <nanovg.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit::ui {

namespace font {
inline constexpr const char* fallbackRegular = "fallback-regular";
inline constexpr const char* fallbackMedium = "fallback-medium";
inline constexpr const char* text = "text";
inline constexpr const char* textMedium = "text-medium";
inline constexpr const char* textBold = "text-bold";
inline constexpr const char* mono = "mono";
inline constexpr const char* monoMedium = "mono-medium";
} // namespace font

// Registers the seven embedded faces (fallbacks first); false when one fails.
bool loadFonts(NVGcontext* vg);

// 0x00RRGGBB at the given alpha.
NVGcolor rgb(std::uint32_t colour, float alpha = 1.0f);

namespace palette {
inline constexpr std::uint32_t background = 0x121110;    // RGB(18, 17, 16)
inline constexpr std::uint32_t darkBox = 0x050505;       // RGB(5, 5, 5)
inline constexpr std::uint32_t panel = 0x1B1917;         // RGB(27, 25, 23)
inline constexpr std::uint32_t keyFace = 0x2A2724;       // RGB(42, 39, 36)
inline constexpr std::uint32_t keyFaceHover = 0x34302C;  // RGB(52, 48, 44)
inline constexpr std::uint32_t line = 0x2F2B28;          // RGB(47, 43, 40)
inline constexpr std::uint32_t disabledText = 0x7A736B;  // RGB(122, 115, 107)
inline constexpr std::uint32_t secondaryText = 0x9B948B; // RGB(155, 148, 139)
inline constexpr std::uint32_t primaryText = 0xECE7E1;   // RGB(236, 231, 225)
} // namespace palette

// Slots of Theme::colours.
namespace slot {
inline constexpr int accent = 0;
inline constexpr int brightAccent = 1;
inline constexpr int darkAccent = 2;
inline constexpr int accentText = 3;
inline constexpr int textOnAccent = 4;
} // namespace slot

// The theme all drawing reads; the window sets the plug-in's at each frame.
// The theme must outlive its use (themes are constants of the theme table).
void setCurrentTheme(const Theme& theme);
const Theme& currentTheme();
NVGcolor themeColour(int slot, float alpha = 1.0f);

void roundedRect(NVGcontext* vg, Rect rect, float radius);
std::string upper(std::string_view text);
float labelWidth(NVGcontext* vg, std::string_view text);
void drawLabel(NVGcontext* vg, float x, float y, std::string_view text, NVGcolor colour, int align);
float textWidth(NVGcontext* vg, std::string_view text, const char* face, float size, float spacing = 0.0f);
void drawText(NVGcontext* vg, float x, float y, std::string_view text, const char* face, float size, NVGcolor colour,
              int align, float spacing = 0.0f);
void drawKeyFace(NVGcontext* vg, Rect rect, NVGcolor face);
void drawKeyBox(NVGcontext* vg, Rect rect, std::string_view text, bool selected, bool hovered);
void drawDot(NVGcontext* vg, Point pos, bool lit);
void drawDot(NVGcontext* vg, Point pos, bool lit, NVGcolor litColour, NVGcolor unlitColour);
void strokeGlow(NVGcontext* vg, NVGcolor colour, float width, float glow);
void drawGlyph(NVGcontext* vg, Rect rect, std::span<const glyph::GlyphCommand> glyph, NVGcolor colour, float glow);

// The logo picture: a square of logoSize with the glyph in logoBox, stroked
// once per pass from the widest, faint pass to the crisp one.
struct StrokePass {
    float width;
    float alpha;
};
inline constexpr int logoSize = 256;
inline constexpr Rect logoBox{32, 32, 192, 192};
std::array<StrokePass, 17> logoStrokePasses();
std::string glyphSvg(std::span<const glyph::GlyphCommand> glyph, std::uint32_t colour);

} // namespace kit::ui
