#pragma once

// The LV2 descriptors of one product: the plug-in's and its editor's static
// callback tables, which find the product through the descriptor they are
// called with. No exception leaves a callback.
#include "kit/lv2/Instance.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace kit::lv2 {

class Descriptors {
public:
    explicit Descriptors(const PluginType& type);
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;

    const LV2_Descriptor* plugin() const { return &plugin_.lv2; }
    const LV2UI_Descriptor* ui() const { return &ui_; }

    // The product of a descriptor these tables made.
    static const PluginType& typeOf(const LV2_Descriptor* descriptor);

private:
    struct PluginEntry {
        LV2_Descriptor lv2;
        const PluginType* type;
    };
    PluginEntry plugin_;
    // The editor finds its instance through instance-access, and with it the product.
    LV2UI_Descriptor ui_;
};

} // namespace kit::lv2
