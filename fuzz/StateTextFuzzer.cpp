// Any bytes as a project state: a text that loads saves to a text that
// loads again to the very same save, and a refused text changes nothing.
#include "fuzz/PluginSession.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view first, std::string_view second) {
    std::fprintf(stderr, "state text fuzzer: %s\n--- first\n%.*s\n--- second\n%.*s\n", what,
                 static_cast<int>(first.size()), first.data(), static_cast<int>(second.size()), second.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A name the bus refuses leaves it unmapped: state work needs none, and
    // no shared memory is made for every run.
    ::setenv("KIT_BUS", "fuzz/no-bus", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    fuzz::PluginSession loaded(48000.0);
    const std::string fresh = loaded.pumo().saveState();
    if (!loaded.pumo().loadState(text)) {
        if (const std::string after = loaded.pumo().saveState(); after != fresh)
            fail("a refused text changed the state", fresh, after);
        return 0;
    }
    const std::string save1 = loaded.pumo().saveState();

    fuzz::PluginSession reloaded(48000.0);
    if (!reloaded.pumo().loadState(save1))
        fail("a saved text was refused", save1, "");
    const std::string save2 = reloaded.pumo().saveState();
    if (save2 != save1)
        fail("a saved text loads to a different save", save1, save2);
    return 0;
}
