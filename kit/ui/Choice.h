#pragma once

#include "kit/ui/KeyRow.h"

#include <cstdint>

namespace kit::ui {

class EditorContext;

// One key per choice label of a parameter; the key of the current value is lit.
class Choice : public KeyRow {
public:
    Choice(EditorContext& plugin, std::uint32_t paramId, Rect area);

    bool isOn(std::size_t key) const override;
    void activateKey(std::size_t key) override;
    bool isHighlighted(std::size_t key) const override { return isOn(key); }
};

} // namespace kit::ui
