/*
 * Shows a choice parameter as a row of keys in which a key's index is the parameter's value, both
 * for lighting and for pressing.
 */
#include "kit/ui/Choice.h"

#include "kit/ui/EditorContext.h"

namespace kit::ui {

namespace {
// An unknown parameter gives an empty row, so every key that exists has a non-null param.
std::vector<KeyEntry> choiceKeys(const ParamInfo* param) {
    std::vector<KeyEntry> keys;
    if (!param)
        return keys;
    for (std::string_view label : param->choices)
        keys.push_back({param, std::string(label)});
    return keys;
}
} // namespace

Choice::Choice(EditorContext& plugin, std::uint32_t paramId, Rect area)
    : KeyRow(plugin, area, choiceKeys(plugin.params().info(paramId))) {}

bool Choice::isOn(std::size_t key) const {
    const ParamInfo& param = *keys()[key].param;
    // The cast drops a fraction: 2.7 lights key 2.
    return static_cast<std::size_t>(plugin().params().get(param.id)) == key;
}

void Choice::activateKey(std::size_t key) {
    const std::uint32_t id = keys()[key].param->id;
    plugin().editOnce(id, static_cast<double>(key));
}

} // namespace kit::ui
