#pragma once

#include "kit/core/Clap.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tools {

// What an opening function hands back: the object, or why there is none.
template <class T> struct Loaded {
    std::optional<T> value;
    std::string error; // empty when value holds the object
};

// A shared library, open for as long as the object lives. The platform part is
// one file per platform (ModuleLoader_posix.cpp, ModuleLoader_win.cpp) defining
// open, findSymbol and Closer; ClapModule, built on it, stays portable.
class ModuleLoader {
public:
    static Loaded<ModuleLoader> open(const std::filesystem::path& path);

    // The address of an exported symbol, or null when the library exports none.
    void* findSymbol(const char* name) const;

private:
    struct Closer {
        void operator()(void* handle) const noexcept;
    };

    explicit ModuleLoader(void* handle) : handle_(handle) {}

    std::unique_ptr<void, Closer> handle_;
};

// A CLAP module as a host sees it: library open, clap_entry initialised once,
// and deinit called before the library closes.
class ClapModule {
public:
    // The path is made absolute: the entry receives it, and the loader must not
    // fall back to a library search.
    static Loaded<ClapModule> load(const std::filesystem::path& path);

    const clap_plugin_entry_t& entry() const { return *entry_; }
    // The entry's "clap.plugin-factory", or null when the module offers none.
    const clap_plugin_factory_t* pluginFactory() const { return pluginFactory_; }

private:
    // Owns the initialised state of the entry, not its memory.
    struct Deinit {
        void operator()(const clap_plugin_entry_t* entry) const noexcept { entry->deinit(); }
    };

    ClapModule(ModuleLoader library, const clap_plugin_entry_t& entry);

    // Declared first so that it closes after deinit.
    ModuleLoader library_;
    std::unique_ptr<const clap_plugin_entry_t, Deinit> entry_;
    const clap_plugin_factory_t* pluginFactory_;
};

} // namespace tools
