// The module's front door: the exported CLAP entry and its plug-in factory.
// All of it is constant.
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"

#include <memory>
#include <string_view>

namespace {

using qop::pumoDescriptor;

std::uint32_t CLAP_ABI factoryPluginCount(const clap_plugin_factory*) {
    return 1;
}

const clap_plugin_descriptor* CLAP_ABI factoryDescriptor(const clap_plugin_factory*, std::uint32_t index) {
    return index == 0 ? &pumoDescriptor : nullptr;
}

const clap_plugin* CLAP_ABI factoryCreatePlugin(const clap_plugin_factory*, const clap_host* host,
                                                const char* pluginId) {
    if (!pluginId || std::string_view(pluginId) != qop::pumoId)
        return nullptr;
    try {
        // The host owns the instance from here; destroy deletes it.
        return std::make_unique<qop::Pumo>(host, &pumoDescriptor).release()->clapPlugin();
    } catch (...) {
        return nullptr;
    }
}

const clap_plugin_factory pumoFactory{factoryPluginCount, factoryDescriptor, factoryCreatePlugin};

bool CLAP_ABI entryInit(const char*) {
    return true;
}

void CLAP_ABI entryDeinit() {}

const void* CLAP_ABI entryGetFactory(const char* factoryId) {
    if (factoryId && std::string_view(factoryId) == CLAP_PLUGIN_FACTORY_ID)
        return &pumoFactory;
    return nullptr;
}

} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry{qop::declaredClapVersion, entryInit, entryDeinit,
                                                          entryGetFactory};
