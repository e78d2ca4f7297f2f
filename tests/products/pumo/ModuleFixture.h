/*
 * Loads the built module once per test process and gives each test a fresh plug-in instance with
 * short calls for its parameters and state. The first use of the module loads it, and all later
 * instances share it, while the host and the plug-in belong to one test. The helpers go through
 * the extension tables the plug-in hands out; a refused call fails the test, except in load, which
 * returns the result so that tests can expect a refusal.
 */
#pragma once

// The built Pumo.clap loaded through clap_entry, as a DAW loads it.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

namespace pumotest {

inline const tools::ClapModule& pumoModule() {
    // If loading throws, the static stays uninitialised and the next call tries again.
    static const tools::ClapModule module = [] {
        auto loaded = tools::ClapModule::load(PUMO_CLAP_PATH);
        if (!loaded.value)
            throw std::runtime_error(loaded.error);
        return std::move(*loaded.value);
    }();
    return module;
}

inline constexpr const char* pumoId = "io.qe4.pumo";

class ModuleTest : public ::testing::Test {
protected:
    const clap_plugin_factory* factory() const { return pumoModule().pluginFactory(); }

    const clap_plugin_params* params() const { return plugin.ext<clap_plugin_params>(CLAP_EXT_PARAMS); }
    const clap_plugin_state* state() const { return plugin.ext<clap_plugin_state>(CLAP_EXT_STATE); }

    std::string saved() {
        testhost::OutputStream stream;
        EXPECT_TRUE(state()->save(plugin.get(), stream.clapStream()));
        return stream.bytes;
    }

    bool load(std::string text, std::size_t chunk = testhost::unlimitedChunk) {
        testhost::InputStream stream(std::move(text), chunk);
        return state()->load(plugin.get(), stream.clapStream());
    }

    double value(clap_id id) const {
        double v = -1;
        EXPECT_TRUE(params()->get_value(plugin.get(), id, &v));
        return v;
    }

    std::string text(clap_id id, double v) const {
        char buffer[64];
        EXPECT_TRUE(params()->value_to_text(plugin.get(), id, v, buffer, sizeof buffer));
        return buffer;
    }

    testhost::TestHost host;
    // Built with host, so it must stay declared after it; it is then destroyed first.
    testhost::TestPlugin plugin{pumoModule(), host, pumoId};
};

} // namespace pumotest
