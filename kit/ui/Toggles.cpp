/*
 * Shows parameters as on/off keys and stores no state of its own: a key's state is read from its
 * parameter when asked, and a press writes the opposite value back.
 */
#include "kit/ui/Toggles.h"

#include "kit/ui/EditorContext.h"

namespace kit::ui {

namespace {
std::vector<KeyEntry> toggleKeys(const EditorContext& plugin, const std::vector<Toggles::Entry>& entries) {
    std::vector<KeyEntry> keys;
    keys.reserve(entries.size());
    for (const Toggles::Entry& entry : entries) {
        const ParamInfo* param = plugin.params().info(entry.paramId);
        // An unknown id with no label leaves the label empty; its key stays in the row, reads as
        // off and ignores presses.
        std::string label = entry.label.empty() && param ? std::string(param->name) : entry.label;
        keys.push_back({param, std::move(label)});
    }
    return keys;
}
} // namespace

Toggles::Toggles(EditorContext& plugin, Rect area, const std::vector<Entry>& entries)
    : KeyRow(plugin, area, toggleKeys(plugin, entries)) {}

bool Toggles::isOn(std::size_t key) const {
    const ParamInfo* param = keys()[key].param;
    // Exactly 0.5 counts as off, so a press there writes 1.0, while one at 0.7 writes 0.0.
    return param && plugin().params().get(param->id) > 0.5;
}

void Toggles::activateKey(std::size_t key) {
    const ParamInfo* param = keys()[key].param;
    if (!param)
        return;
    plugin().editOnce(param->id, isOn(key) ? 0.0 : 1.0);
}

Toggle::Toggle(EditorContext& plugin, std::uint32_t paramId, Rect area, std::string label)
    : Toggles(plugin, area, {{paramId, std::move(label)}}) {}

} // namespace kit::ui
