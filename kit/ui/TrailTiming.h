#pragma once

#include <optional>

namespace kit::ui {

// The Stage's clock for its trail layer: when the layer is darkened, and for
// how long the Stage still asks for frames after its traces went quiet, so
// that their trails can fade out. trails is the Trails level in use.
class TrailTiming {
public:
    // After the traces were updated for a frame of dt seconds.
    void tracesUpdated(bool active, float trails, double dt);
    // Time passes for the layer: the opacity of the black to lay over it now,
    // or none while the fade waits for enough time to make a visible step.
    // Trails Off clears the layer each frame.
    std::optional<float> fade(float trails, double dt);

    bool keepingAlive() const { return keepAlive_ > 0.0; }

private:
    double fadeTime_ = 0.0;  // seconds since the layer was last darkened
    double keepAlive_ = 0.0; // seconds of frames still asked for
};

} // namespace kit::ui
