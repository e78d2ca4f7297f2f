/*
 * Implements the loader with dlopen, dlsym and dlclose; a failed open carries the loader's own
 * message.
 */
#include "tools/host/ModuleLoader.h"

#include <dlfcn.h>

namespace tools {

namespace {

// dlerror clears its message once read, so this is called once, straight after the failing call. A
// std::string cannot be built from null, hence the fallback.
std::string lastError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown dynamic loader error";
}

} // namespace

Loaded<ModuleLoader> ModuleLoader::open(const std::filesystem::path& path) {
    // RTLD_LOCAL keeps the module's symbols from clashing with another module's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return {std::nullopt, lastError()};
    }
    return {ModuleLoader(handle), {}};
}

void* ModuleLoader::findSymbol(const char* name) const {
    return dlsym(handle_.get(), name);
}

void ModuleLoader::Closer::operator()(void* handle) const noexcept {
    dlclose(handle);
}

} // namespace tools
