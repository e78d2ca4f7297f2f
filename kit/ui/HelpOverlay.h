#pragma once

struct NVGcontext;

namespace kit::ui {

class View;

// The help overlay, drawn by the View over its widgets while help is shown:
// the editor below the header dimmed, every widget that has help outlined,
// and a box with the help of the target, or the plug-in's own description
// while there is none. In view units; the caller saves and restores the
// NanoVG state around it.
void drawHelpOverlay(NVGcontext* vg, const View& view);

} // namespace kit::ui
