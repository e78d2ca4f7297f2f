#pragma once

#include "tools/render/EditorHost.h"
#include "tools/render/RenderSession.h"

#include <optional>

namespace render {

// pumo-render --editor: plays the session in real time, driven by the clock alone (no audio
// device), with the first Duck instance's editor open in a window of its own. Every 16 ms tick
// plays as many blocks as the time since the start demands, then fires the editor's timers;
// the tracks start over when they end. The session must have been made with this host. Runs
// until the window is closed or the seconds have passed; answers the seconds of audio played.
double playWithEditor(RenderSession& session, EditorHost& host, const SessionTracks& input, int sampleRate,
                      std::optional<double> seconds);

} // namespace render
