/*
 * Lays out the editor from top to bottom: the mode panel, the display panel, then the controls for
 * the current mode. buildPumoView reads Mode once, and that choice sets the display's height, its
 * title, whether the reduction curve is added, and which control builder runs. One Panels object
 * goes through the whole build, so the numbering carries on into the builder. The small Rect
 * helpers place controls inside the content area a panel hands back. The display and the status
 * lines keep reading from the engine, so it must outlive the view's use of them.
 */
#include "products/pumo/view/PumoView.h"

#include "kit/ui/Choice.h"
#include "kit/ui/Field.h"
#include "kit/ui/Knob.h"
#include "kit/ui/ReductionCurve.h"
#include "kit/ui/Stage.h"
#include "kit/ui/StageControls.h"
#include "kit/ui/StatusLine.h"
#include "kit/ui/Toggles.h"
#include "kit/ui/View.h"
#include "kit/ui/WaveformTrace.h"
#include "products/pumo/tables/PumoParams.h"

#include <memory>
#include <string>
#include <string_view>

namespace qop {

namespace {

using kit::Rect;
using kit::ui::Choice;
using kit::ui::Knob;
using kit::ui::StageControls;
using kit::ui::Toggle;
using kit::ui::View;

// 16 + 496 ends the column at 512, which leaves the same 16 margin on the right of the 528 wide
// editor.
constexpr float columnLeft = 16;
constexpr float columnWidth = 496;
constexpr float firstPanelTop = 64;
constexpr float panelGap = 16;
constexpr float modePanelHeight = 72;
constexpr float stagePanelHeight = 200;
// Ducking leaves the display room for a second row of Listen To.
constexpr float duckStagePanelHeight = stagePanelHeight - 40;
constexpr float lookaheadWidth = 136;
constexpr float duckPanelWidth = 360;
constexpr float duckPanelHeight = 168;
constexpr float rowHeight = 32;
constexpr float rowGap = 8;
constexpr float knobGap = 8;
constexpr std::string_view reductionTitle = "Ducking";
constexpr std::string_view reductionHelp =
    "How far the sound was turned down over the last seconds, the newest on the right; the number is how far it is "
    "down now. Each hit should show as a dip that comes back before the next one.";

// Adds the numbered panels in order and hands back the area for their controls.
class Panels {
public:
    explicit Panels(View& view) : view_(view) {}

    // The call order sets the number shown on the panel. Controls belong in the returned content
    // bounds, not in the area passed in.
    Rect add(Rect area, std::string title) {
        return view_.add<kit::ui::Field>(area, std::move(title), nextNumber_++).contentBounds();
    }

private:
    View& view_;
    int nextNumber_ = 1;
};

Rect topRow(Rect content) {
    return {content.x, content.y, content.w, rowHeight};
}
// Keeps x and width, so calls can be chained to stack further rows.
Rect rowBelow(Rect row) {
    return {row.x, row.bottom() + rowGap, row.w, rowHeight};
}
Rect bottomRow(Rect content) {
    return {content.x, content.bottom() - rowHeight, content.w, rowHeight};
}
// Only the content's bottom edge is used; the caller picks x and width, so several knobs can share
// one line.
Rect knobOnBottom(Rect content, float x, float width) {
    return {x, content.bottom() - kit::ui::knobHeight, width, kit::ui::knobHeight};
}

StageControls& addStageControls(View& view, Rect stage, kit::ui::StageSettings& settings) {
    auto& controls = view.add<StageControls>(stage, settings);
    controls.backdrop = true; // the waveform runs under the buttons
    return controls;
}

// dB at the display's bottom edge: the deepest Depth.
float reductionRange() {
    // Depth is a negative number of dB and the curve takes a positive range, so a minimum of -24
    // would give 24.
    return -static_cast<float>(pumoParams[Depth].min);
}

// The Stage with the waveform; in Duck mode the reduction curve lies over it,
// its readout beside the Stage controls.
void addDisplay(DuckEngine& engine, kit::ui::StageSettings& settings, View& view, Rect area, bool withCurve) {
    // The stage goes in first, as the curve and the buttons lie over it.
    view.add<kit::ui::Stage>(view, area, settings)
        .addTrace(std::make_unique<kit::ui::WaveformTrace>(engine.traceHistory()));
    if (!withCurve) {
        addStageControls(view, area, settings);
        return;
    }
    auto& curve = view.add<kit::ui::ReductionCurve>(area, engine.gainHistory(), reductionRange());
    // The buttons are added after the curve, and the bounds of the new controls tell it where its
    // readout belongs.
    curve.readoutAnchor = addStageControls(view, area, settings).bounds;
    curve.explanation = kit::ui::Help{std::string(reductionTitle), std::string(reductionHelp)};
}

// Takes the status by value, so its text can be moved out without touching the engine's own.
kit::ui::StatusLine::State shown(SenderStatus status) {
    return {status.lit, std::move(status.text)};
}

void addSendControls(kit::ui::EditorContext& pumo, const DuckEngine& engine, View& view, Panels& panels, float top,
                     float bottom) {
    const Rect content = panels.add({columnLeft, top, columnWidth, bottom - top}, "Send To");
    const Rect letters = topRow(content);
    view.add<Choice>(pumo, SendTo, letters);
    const Rect below = rowBelow(letters);
    // Mute gets what Lookahead and one gap leave over: in a row 480 wide, Mute takes 336 and
    // Lookahead starts at 344.
    view.add<Toggle>(pumo, Mute, Rect{below.x, below.y, below.w - lookaheadWidth - rowGap, below.h});
    view.add<Toggle>(pumo, Lookahead, Rect{below.right() - lookaheadWidth, below.y, lookaheadWidth, below.h});
    // The lambda asks the engine anew at each call, so the line follows the current status instead
    // of the one at build time.
    view.add<kit::ui::StatusLine>(bottomRow(content), [&engine] { return shown(engine.senderStatus()); });
}

void addDuckControls(kit::ui::EditorContext& pumo, const DuckEngine& engine, View& view, Panels& panels, float top,
                     float bottom) {
    const Rect duck = panels.add({columnLeft, top, duckPanelWidth, duckPanelHeight}, "Duck");
    // Three knobs have two gaps between them: a content width of 340 gives (340 - 16) / 3 = 108
    // each, and the third ends exactly at the right edge.
    const float knobWidth = (duck.w - 2 * knobGap) / 3;
    float x = duck.x;
    for (const ParamId id : {Depth, Sensitivity, Release}) {
        view.add<Knob>(pumo, view, id, knobOnBottom(duck, x, knobWidth));
        x += knobWidth + knobGap;
    }

    // Output fills the rest of the column beside Duck: it starts at 16 + 360 + 16 = 392 and is 512
    // - 392 = 120 wide.
    const float outputLeft = columnLeft + duckPanelWidth + panelGap;
    const float outputWidth = columnLeft + columnWidth - outputLeft;
    const Rect output = panels.add({outputLeft, top, outputWidth, duckPanelHeight}, "Output");
    view.add<Toggle>(pumo, Delta, topRow(output));
    view.add<Knob>(pumo, view, Mix, knobOnBottom(output, output.x, output.w));

    // With the top at 328 this is 328 + 168 + 16 = 512, so the panel gets the 112 left above the
    // bottom at 624.
    const float listenTop = top + duckPanelHeight + panelGap;
    const Rect listen = panels.add({columnLeft, listenTop, columnWidth, bottom - listenTop}, "Listen To");
    const Rect row = topRow(listen);
    view.add<Choice>(pumo, Source, Rect{row.x, row.y, row.w - lookaheadWidth - rowGap, row.h});
    view.add<Toggle>(pumo, Lookahead, Rect{row.right() - lookaheadWidth, row.y, lookaheadWidth, row.h});
    view.add<kit::ui::StatusLine>(bottomRow(listen), [&engine] { return shown(engine.duckerStatus()); });
}

} // namespace

const std::array<kit::glyph::GlyphCommand, 4> pumoLogo{{
    {kit::glyph::GlyphOp::MoveTo, 0.08f, 0.24f},
    {kit::glyph::GlyphOp::LineTo, 0.26f, 0.24f},
    {kit::glyph::GlyphOp::LineTo, 0.32f, 0.80f},
    {kit::glyph::GlyphOp::CubicTo, 0.92f, 0.24f, 0.40f, 0.40f, 0.56f, 0.24f},
}};

void buildPumoView(View& view, kit::ui::EditorContext& context, DuckEngine& engine, kit::ui::StageSettings& settings) {
    Panels panels(view);
    const float bottom = pumoEditorSize.height - panelGap;
    float y = firstPanelTop;
    const Rect mode = panels.add({columnLeft, y, columnWidth, modePanelHeight}, "Mode");
    view.add<Choice>(context, Mode, topRow(mode));
    y += modePanelHeight + panelGap;

    // The layout fits the mode at the time of this call; showing the other mode's controls takes
    // another build.
    const bool sending = choice::of<choice::Mode>(context.params().get(Mode)) == choice::Mode::Send;
    const float displayHeight = sending ? stagePanelHeight : duckStagePanelHeight;
    const Rect display = panels.add({columnLeft, y, columnWidth, displayHeight}, sending ? "Sent" : "Ducking");
    addDisplay(engine, settings, view, display, !sending);
    // The controls start at 152 + 200 + 16 = 368 when sending and at 328 when ducking.
    y += displayHeight + panelGap;

    if (sending)
        addSendControls(context, engine, view, panels, y, bottom);
    else
        addDuckControls(context, engine, view, panels, y, bottom);
}

} // namespace qop
