/*
 * Finds the Linux binary inside the bundle, calls its entry and exit symbols, and turns the host
 * loop by firing the frame's timers.
 */
#include "tests/vst3_host/Vst3Host.h"

namespace vst3test {

std::filesystem::path Module::binaryOf(const std::filesystem::path& bundle) {
    // Pumo.vst3 gives Contents/x86_64-linux/Pumo.so, as stem drops the extension.
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
}

bool Module::enter() {
    using Entry = bool (*)(void*);
    auto* entry = reinterpret_cast<Entry>(library_.findSymbol("ModuleEntry"));
    return entry && entry(nullptr);
}

void Module::leave() {
    using Exit = bool (*)();
    if (auto* exit = reinterpret_cast<Exit>(library_.findSymbol("ModuleExit")))
        exit();
}

bool editorTicksOnRunLoop() {
    return true;
}

void runHostLoopOnce(PlugFrame& frame) {
    frame.fireTimers();
}

} // namespace vst3test
