// The module's VST3 front door, beside clap_entry in the same binary: the
// plug-in factory, made by the kit's VST3 glue from the product's descriptor.
#include "kit/vst3/Factory.h"
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"

#include <memory>

#ifdef _WIN32
#define PUMO_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define PUMO_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

std::unique_ptr<kit::Plugin> makePumo(const clap_host* host, const clap_plugin_descriptor* descriptor) {
    return std::make_unique<qop::Pumo>(host, descriptor);
}

const kit::vst3::PluginType pumoVst3Type{qop::pumoDescriptor, makePumo};

const kit::vst3::Factory& pumoVst3Factory() {
    static const kit::vst3::Factory factory(pumoVst3Type);
    return factory;
}

} // namespace

PUMO_VST3_EXPORT void* GetPluginFactory() {
    return pumoVst3Factory().get();
}

// Nothing to set up or tear down: every object is made on demand.
#ifdef _WIN32
PUMO_VST3_EXPORT bool InitDll() {
    return true;
}
PUMO_VST3_EXPORT bool ExitDll() {
    return true;
}
#else
PUMO_VST3_EXPORT bool ModuleEntry(void*) {
    return true;
}
PUMO_VST3_EXPORT bool ModuleExit() {
    return true;
}
#endif
