#pragma once

#include "kit/ui/Widget.h"

#include <functional>
#include <string>

namespace kit::ui {

// One line of live state with an indicator dot, supplied by the plug-in. It
// asks for frames only while the provider's answer differs from what was last
// drawn, so an unchanged state keeps the editor idle.
class StatusLine : public Widget {
public:
    struct State {
        bool lit = false;
        std::string text;

        bool operator==(const State&) const = default;
    };
    // Called on every tick and every drawn frame: it must be cheap.
    using Provider = std::function<State()>;

    StatusLine(Rect area, Provider provider);

    void draw(NVGcontext* vg) override;
    void animate(double dt) override;
    bool isAnimating() const override;
    bool isInteractive() const override { return false; }

private:
    Provider provider_;
    State shown_;
};

} // namespace kit::ui
