#pragma once

#include "kit/core/ParamInfo.h"
#include "kit/ui/Widget.h"

#include <cstdint>
#include <optional>

namespace kit::ui {

class EditorContext;

// A widget bound to one parameter of the plug-in. It keeps no value of its
// own: every read goes to the parameter store, so automation shows at once.
class Control : public Widget {
public:
    // An id that is not in the table leaves the control unbound and inert.
    Control(EditorContext& plugin, std::uint32_t paramId, Rect area);

    std::optional<std::uint32_t> paramId() const override;
    std::optional<Help> help() const override;

protected:
    EditorContext& plugin() const { return plugin_; }
    const ParamInfo* param() const { return param_; }
    double value() const;

private:
    EditorContext& plugin_;
    const ParamInfo* param_;
};

} // namespace kit::ui
