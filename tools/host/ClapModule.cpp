/*
 * Turns a path into a running CLAP module in a fixed order: resolve the path, open the library,
 * find clap_entry, check it, initialise it, and only then build the object that owes the deinit
 * call. A step that fails returns its reason as text, and a library already opened closes as the
 * local holding it goes out of scope.
 */
#include "tools/host/ModuleLoader.h"

#include <string>
#include <system_error>
#include <utility>

namespace tools {

namespace {

std::string versionText(const clap_version_t& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.revision);
}

// The entry receives the path as UTF-8 whatever the platform's native encoding.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

} // namespace

// Calls get_factory, so the entry must already be initialised. The entry lives in the library's
// memory and is valid only while library_ stays open.
ClapModule::ClapModule(ModuleLoader library, const clap_plugin_entry_t& entry)
    : library_(std::move(library)), entry_(&entry),
      pluginFactory_(static_cast<const clap_plugin_factory_t*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID))) {}

Loaded<ClapModule> ClapModule::load(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolutePath = std::filesystem::absolute(path, error);
    if (error) {
        // Names the path as given, because there is no absolute one after a failure.
        return {std::nullopt, "cannot resolve " + utf8(path) + ": " + error.message()};
    }
    const std::string pathText = utf8(absolutePath);

    Loaded<ModuleLoader> library = ModuleLoader::open(absolutePath);
    if (!library.value) {
        return {std::nullopt, "cannot open " + pathText + ": " + library.error};
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(library.value->findSymbol("clap_entry"));
    if (entry == nullptr) {
        return {std::nullopt, pathText + " exports no clap_entry"};
    }
    if (!clap_version_is_compatible(entry->clap_version)) {
        return {std::nullopt, pathText + " has an incompatible CLAP version " + versionText(entry->clap_version)};
    }
    if (entry->init == nullptr || entry->deinit == nullptr || entry->get_factory == nullptr) {
        return {std::nullopt, pathText + " has an incomplete clap_entry"};
    }
    // No ClapModule exists yet, so a failed init is not followed by deinit.
    if (!entry->init(pathText.c_str())) {
        return {std::nullopt, pathText + ": clap_entry.init failed"};
    }
    return {ClapModule(std::move(*library.value), *entry), {}};
}

} // namespace tools
