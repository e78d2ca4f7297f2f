#pragma once

#include "kit/ui/Widget.h"

#include <string>

namespace kit::ui {

// A numbered panel that groups controls; it lies under them and takes no input.
class Field : public Widget {
public:
    Field(Rect area, std::string title, int number);

    void draw(NVGcontext* vg) override;
    bool isInteractive() const override { return false; }

    // The area for the controls: below the title row, inset 8 on the other sides.
    Rect contentBounds() const { return {bounds.x + 8, bounds.y + 26, bounds.w - 16, bounds.h - 34}; }
    const std::string& title() const { return title_; }
    const std::string& numberText() const { return numberText_; }

private:
    std::string title_;
    std::string numberText_;
};

} // namespace kit::ui
