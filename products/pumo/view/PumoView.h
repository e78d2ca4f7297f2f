#pragma once

#include "kit/glyph/GlyphCommand.h"
#include "kit/ui/EditorContext.h"
#include "kit/ui/StageSettings.h"
#include "kit/ui/View.h"
#include "products/pumo/engine/DuckEngine.h"

#include <array>

namespace qop {

inline constexpr kit::ui::EditorSize pumoEditorSize{528.0f, 640.0f};

extern const std::array<kit::glyph::GlyphCommand, 4> pumoLogo;

// The ducker's editor below the header: the mode, the panel of the live
// display, then the controls of the mode in use. The context edits the
// parameters; the engine feeds the display.
void buildPumoView(kit::ui::View& view, kit::ui::EditorContext& context, DuckEngine& engine,
                   kit::ui::StageSettings& settings);

} // namespace qop
