/*
 * Loads the bundle under test on first use and shares that one module.
 */
#include "tests/vst3_host/Vst3Host.h"

namespace vst3test {

const Module& pumo() {
    static const Module module(PUMO_VST3_BUNDLE);
    return module;
}

} // namespace vst3test
