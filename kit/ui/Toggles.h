#pragma once

#include "kit/ui/KeyRow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit::ui {

class EditorContext;

// One on/off key per boolean parameter.
class Toggles : public KeyRow {
public:
    struct Entry {
        std::uint32_t paramId;
        std::string label; // empty: the parameter's name
    };

    Toggles(EditorContext& plugin, Rect area, const std::vector<Entry>& entries);

    bool isOn(std::size_t key) const override;
    void activateKey(std::size_t key) override;
};

// A single on/off key.
class Toggle : public Toggles {
public:
    Toggle(EditorContext& plugin, std::uint32_t paramId, Rect area, std::string label = {});
};

} // namespace kit::ui
