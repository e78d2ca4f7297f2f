#pragma once

#include "tools/render/EditorHost.h"
#include "tools/render/RenderSession.h"

#include <optional>
#include <ostream>

namespace render {

// pumo-render --editor: plays the session in real time, driven by the clock alone (no audio
// device), with the first Duck instance's editor open in a window of its own. Every 16 ms tick
// plays as much audio as the time since the start demands, then fires the editor's timers; the
// tracks start over when they end. While the plug-in's capture mode writes every frame
// (KIT_SHOT_FRAMES), each tick plays exactly 1/60 s of audio for each frame written instead, as
// the editor steps its animations by 1/60 s for each. The session must have been made with this
// host. Runs until the window is closed or the seconds have passed; answers the seconds of audio
// played. Notes on how it plays go to notes.
double playWithEditor(RenderSession& session, EditorHost& host, SessionInput& input, int sampleRate,
                      std::optional<double> seconds, std::ostream& notes);

} // namespace render
