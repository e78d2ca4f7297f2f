#pragma once

#include "kit/core/ParamInfo.h"
#include "kit/ui/Widget.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit::ui {

class EditorContext;

// One key of a row: the parameter it acts on and its label.
struct KeyEntry {
    const ParamInfo* param; // null when the id is not in the table
    std::string label;
};

// How a row of keys shares its width.
struct KeyLayout {
    std::vector<Rect> keys;
    bool stacked = false; // dot above the label instead of beside it
};

// Keys as wide as their labels need (beside, or stacked when beside does not
// fit), sharing what is left; equal widths when even stacked does not fit.
KeyLayout layoutKeys(Rect area, std::span<const float> labelWidths);
// All keys equally wide, gaps of 8.
std::vector<Rect> equalKeys(Rect area, std::size_t count);

// A row of keys, each with an indicator dot and a label. Subclasses decide
// what a key shows and does.
class KeyRow : public Widget {
public:
    KeyRow(EditorContext& plugin, Rect area, std::vector<KeyEntry> keys);

    void draw(NVGcontext* vg) override;
    std::optional<std::uint32_t> paramId() const override;
    std::optional<Help> help() const override;
    void pointerDown(Point pos, bool fine) override;
    void hover(Point pos) override;

    virtual bool isOn(std::size_t key) const = 0;
    virtual void activateKey(std::size_t key) = 0;
    virtual bool isHighlighted(std::size_t) const { return false; }

    const std::vector<KeyEntry>& keys() const { return keys_; }
    const std::vector<Rect>& keyRects() const { return keyRects_; }
    bool stacked() const { return stacked_; }
    // The key nearest to the left of pos, gaps included; none for an empty row.
    std::optional<std::size_t> keyAt(Point pos) const;

protected:
    EditorContext& plugin() const { return plugin_; }

private:
    const ParamInfo* hoveredParam() const;
    void drawKey(NVGcontext* vg, std::size_t key) const;

    EditorContext& plugin_;
    std::vector<KeyEntry> keys_;
    Point hoverPos_;
    std::vector<Rect> keyRects_;
    bool stacked_ = false;
};

} // namespace kit::ui
