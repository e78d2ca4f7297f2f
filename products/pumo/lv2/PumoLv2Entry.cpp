// The LV2 module's front door: the plug-in's and the editor's descriptor,
// both made by the kit's LV2 glue from the product's bundle record.
#include "kit/lv2/Descriptors.h"
#include "products/pumo/lv2_bundle/PumoLv2.h"
#include "products/pumo/plugin/Pumo.h"

#include <memory>

namespace {

std::unique_ptr<kit::Plugin> makePumo(const clap_host* host, const clap_plugin_descriptor* descriptor) {
    return std::make_unique<qop::Pumo>(host, descriptor);
}

const kit::lv2::PluginType pumoLv2Type{qop::pumoLv2Bundle, makePumo};
const kit::lv2::Descriptors pumoLv2Descriptors(pumoLv2Type);

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? pumoLv2Descriptors.plugin() : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? pumoLv2Descriptors.ui() : nullptr;
}
