/*
 * Windows side of module loading and the host loop: the entry takes no argument, and one turn
 * drains the thread's message queue.
 */
#include "tests/vst3_host/Vst3Host.h"

#include <windows.h>

namespace vst3test {

// The SDK's hosts open the binary named after its bundle.
std::filesystem::path Module::binaryOf(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "x86_64-win" / bundle.filename();
}

bool Module::enter() {
    using Entry = bool (*)();
    auto* entry = reinterpret_cast<Entry>(library_.findSymbol("InitDll"));
    return entry && entry();
}

void Module::leave() {
    using Exit = bool (*)();
    if (auto* exit = reinterpret_cast<Exit>(library_.findSymbol("ExitDll")))
        exit();
}

bool editorTicksOnRunLoop() {
    return false;
}

void runHostLoopOnce(PlugFrame&) {
    MSG message{};
    // PeekMessageW does not wait, so an empty queue ends the turn; the null window admits messages
    // for all this thread's windows.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace vst3test
