/*
 * Looks up the parameter record once, at construction, and answers id, help and value through it;
 * an unbound control gives no id, no help and the value 0.
 */
#include "kit/ui/Control.h"

#include "kit/ui/EditorContext.h"

#include <string>

namespace kit::ui {

Control::Control(EditorContext& plugin, std::uint32_t paramId, Rect area)
    : Widget(area), plugin_(plugin), param_(plugin.params().info(paramId)) {}

std::optional<std::uint32_t> Control::paramId() const {
    if (!param_)
        return std::nullopt;
    return param_->id;
}

std::optional<Help> Control::help() const {
    if (!param_)
        return std::nullopt;
    return Help{std::string(param_->name), std::string(param_->help)};
}

double Control::value() const {
    return param_ ? plugin_.params().get(param_->id) : 0.0;
}

} // namespace kit::ui
