// What a host pays to scan and to instantiate the module.
#include "tools/host/ModuleLoader.h"
#include "tools/host/SilentHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const clap_host benchHost = tools::silentHost("bench");

// Failure to load ends the run here, so neither benchmark can time a module that is not there. On
// success the module is moved out of the local result, and the caller owns it.
tools::ClapModule loadOrAbort() {
    auto loaded = tools::ClapModule::load(PUMO_CLAP_PATH);
    if (!loaded.value)
        std::abort();
    return std::move(*loaded.value);
}

void loadAndReadDescriptor(benchmark::State& state) {
    for (auto _ : state) {
        // Local to the loop body, so every iteration times a fresh load and the module's
        // destruction; the descriptor is read while the module still lives.
        const tools::ClapModule module = loadOrAbort();
        const clap_plugin_descriptor* descriptor =
            module.pluginFactory()->get_plugin_descriptor(module.pluginFactory(), 0);
        benchmark::DoNotOptimize(descriptor->name);
    }
}
BENCHMARK(loadAndReadDescriptor)->Unit(benchmark::kMicrosecond);

void createInitActivateDestroy(benchmark::State& state) {
    // Loaded once outside the timed loop, so the figure holds only the instance's life cycle. It
    // must outlive every plug-in made from its factory.
    const tools::ClapModule module = loadOrAbort();
    const clap_plugin_factory* factory = module.pluginFactory();
    for (auto _ : state) {
        const clap_plugin* plugin = factory->create_plugin(factory, &benchHost, "io.qe4.pumo");
        plugin->init(plugin);
        plugin->activate(plugin, 48000.0, 1, 4096);
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
}
BENCHMARK(createInitActivateDestroy)->Unit(benchmark::kMicrosecond);

} // namespace
