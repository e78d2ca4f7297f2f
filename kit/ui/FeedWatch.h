#pragma once

#include "kit/core/TraceHistory.h"

#include <cstdint>

namespace kit::ui {

// Whether the audio thread still feeds a display. A host that stops calling
// process (many do when their transport stops) leaves the history's last
// points standing; a display that animated over them would redraw forever.
class FeedWatch {
public:
    // Longer than the gap between two blocks of any host (8192 frames at 22 kHz is 0.37 s).
    static constexpr double stallSeconds = 0.5;

    explicit FeedWatch(const TraceHistory& history) : history_(history) {}

    // Once per drawn frame, with its time step.
    void update(double dt) {
        const std::uint64_t count = history_.writeCount();
        idleSeconds_ = count == seen_ ? idleSeconds_ + dt : 0.0;
        seen_ = count;
    }
    // Points arrived since the last update, or the last ones came recently.
    bool fed() const { return history_.writeCount() != seen_ || idleSeconds_ < stallSeconds; }

private:
    const TraceHistory& history_;
    std::uint64_t seen_ = 0;
    double idleSeconds_ = 0.0;
};

} // namespace kit::ui
