// The ducker's editor below the header: the mode, the panel of the live
// display, then the controls of the mode in use.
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
#include "products/pumo/Pumo.h"
#include "products/pumo/PumoParams.h"

#include <memory>
#include <string>

namespace qop {

namespace {

using kit::ui::Choice;
using kit::ui::Knob;
using kit::ui::Rect;
using kit::ui::StageControls;
using kit::ui::Toggle;
using kit::ui::View;

constexpr float columnLeft = 16;
// With the left margin of 16 the column ends at 512, which leaves 16 of the editor's 528 on the
// right.
constexpr float columnWidth = 496;
constexpr float firstPanelTop = 64;
constexpr float panelGap = 16;
constexpr float modePanelHeight = 72;
constexpr float stagePanelHeight = 200;
constexpr float duckPanelWidth = 360;
constexpr float duckPanelHeight = 168;
constexpr float rowHeight = 32;
constexpr float rowGap = 8;
constexpr float knobGap = 8;
constexpr float reductionRange = 36; // dB at the display's bottom edge: the deepest Depth

// Adds the numbered panels in order and hands back the area for their controls.
class Panels {
public:
    explicit Panels(View& view) : view_(view) {}

    // Panel numbers follow the order of the calls, from 1, so moving a call renumbers the panels
    // after it.
    Rect add(Rect area, std::string title) {
        return view_.add<kit::ui::Field>(area, std::move(title), nextNumber_++).contentBounds();
    }

private:
    // Not owned: the view must outlive this helper, which buildView keeps on its stack.
    View& view_;
    int nextNumber_ = 1;
};

Rect topRow(Rect content) {
    return {content.x, content.y, content.w, rowHeight};
}
Rect rowBelow(Rect row) {
    // Measured from the row above, so rows can be chained; their tops lie 40 apart.
    return {row.x, row.bottom() + rowGap, row.w, rowHeight};
}
Rect bottomRow(Rect content) {
    return {content.x, content.bottom() - rowHeight, content.w, rowHeight};
}
// Takes just the bottom edge from content; the caller picks x and width, so several knobs can
// share a panel.
Rect knobOnBottom(Rect content, float x, float width) {
    return {x, content.bottom() - kit::ui::knobHeight, width, kit::ui::knobHeight};
}

StageControls& addStageControls(View& view, Rect stage, kit::ui::StageSettings& settings) {
    auto& controls = view.add<StageControls>(stage, settings);
    controls.backdrop = true; // the waveform runs under the buttons
    return controls;
}

// The Stage with the waveform; in Duck mode the reduction curve lies over it,
// its readout beside the Stage controls.
void addDisplay(Pumo& pumo, View& view, Rect area, bool withCurve) {
    // One settings object, owned by the plugin, serves both the Stage and its controls, so the
    // buttons act on what the Stage shows.
    kit::ui::StageSettings& settings = pumo.stageSettings();
    view.add<kit::ui::Stage>(view, area, settings)
        .addTrace(std::make_unique<kit::ui::WaveformTrace>(pumo.traceHistory()));
    if (!withCurve) {
        addStageControls(view, area, settings);
        return;
    }
    // The curve goes in before the controls but needs their bounds for its readout, so the anchor
    // is set afterwards through the reference, which must survive the second add.
    auto& curve = view.add<kit::ui::ReductionCurve>(area, pumo.gainHistory(), reductionRange);
    curve.readoutAnchor = addStageControls(view, area, settings).bounds;
}

// status is a local copy, so its text can be moved out.
kit::ui::StatusLine::State statusOf(const Pumo& pumo) {
    SenderStatus status = pumo.senderStatus();
    return {status.lit, std::move(status.text)};
}

void addSendControls(Pumo& pumo, View& view, Panels& panels, float top, float bottom) {
    const Rect content = panels.add({columnLeft, top, columnWidth, bottom - top}, "Send To");
    const Rect letters = topRow(content);
    view.add<Choice>(pumo, SendTo, letters);
    view.add<Toggle>(pumo, Mute, rowBelow(letters));
    // The status is asked for whenever the line calls back, not once here. The lambda holds a
    // reference, so the plugin must outlive the view.
    view.add<kit::ui::StatusLine>(bottomRow(content), [&pumo] { return statusOf(pumo); });
}

void addDuckControls(Pumo& pumo, View& view, Panels& panels, float top, float bottom) {
    const Rect duck = panels.add({columnLeft, top, duckPanelWidth, duckPanelHeight}, "Duck");
    // Three knobs share the width left by two gaps: a content width of 328 would give 104 each.
    const float knobWidth = (duck.w - 2 * knobGap) / 3;
    float x = duck.x;
    for (const ParamId id : {Depth, Sensitivity, Release}) {
        view.add<Knob>(pumo, view, id, knobOnBottom(duck, x, knobWidth));
        x += knobWidth + knobGap;
    }

    const float outputLeft = columnLeft + duckPanelWidth + panelGap;
    // Ends flush with the column: the panel starts at 16 + 360 + 16 = 392 and gets 512 - 392 =
    // 120.
    const float outputWidth = columnLeft + columnWidth - outputLeft;
    const Rect output = panels.add({outputLeft, top, outputWidth, duckPanelHeight}, "Output");
    view.add<Toggle>(pumo, Delta, topRow(output));
    view.add<Knob>(pumo, view, Mix, knobOnBottom(output, output.x, output.w));

    // Takes what is left below the Duck row: from buildView's top of 368 it starts at 552 and,
    // with the bottom at 624, is 72 high.
    const float listenTop = top + duckPanelHeight + panelGap;
    const Rect listen = panels.add({columnLeft, listenTop, columnWidth, bottom - listenTop}, "Listen To");
    view.add<Choice>(pumo, Source, topRow(listen));
}

} // namespace

// Lays out the panels from top to bottom, y holding the top of the next one: 64 for the mode, 152
// for the display, 368 for the controls. The numbering starts again at 1 with each build: Mode and
// the display take 1 and 2, then Send To takes 3, or Duck, Output and Listen To take 3 to 5.
void Pumo::buildView(View& view) {
    Panels panels(view);
    const float bottom = editorSize().height - panelGap;
    float y = firstPanelTop;
    const Rect mode = panels.add({columnLeft, y, columnWidth, modePanelHeight}, "Mode");
    view.add<Choice>(*this, Mode, topRow(mode));
    y += modePanelHeight + panelGap;

    // Read once, so the title, the curve and the controls agree on the mode. A later change of
    // mode shows in the layout only when the view is built again.
    const bool sending = choice::of<choice::Mode>(params().get(Mode)) == choice::Mode::Send;
    const Rect display = panels.add({columnLeft, y, columnWidth, stagePanelHeight}, sending ? "Sent" : "Ducking");
    addDisplay(*this, view, display, !sending);
    y += stagePanelHeight + panelGap;

    if (sending)
        addSendControls(*this, view, panels, y, bottom);
    else
        addDuckControls(*this, view, panels, y, bottom);
}

} // namespace qop
