// Prints what a host sees of a CLAP module: its entry, factory, descriptors,
// and for each plug-in its extensions, audio ports, parameters and latency.
#include "tools/host/ModuleLoader.h"
#include "tools/host/SilentHost.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Pairs one flag bit with the word printed for it.
struct FlagName {
    std::uint32_t bit;
    std::string_view name;
};

// The order here is the order in which flagsText prints the names.
constexpr std::array paramFlagNames{
    FlagName{CLAP_PARAM_IS_STEPPED, "stepped"},
    FlagName{CLAP_PARAM_IS_PERIODIC, "periodic"},
    FlagName{CLAP_PARAM_IS_HIDDEN, "hidden"},
    FlagName{CLAP_PARAM_IS_READONLY, "readonly"},
    FlagName{CLAP_PARAM_IS_BYPASS, "bypass"},
    FlagName{CLAP_PARAM_IS_AUTOMATABLE, "automatable"},
    FlagName{CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID, "automatable-per-note-id"},
    FlagName{CLAP_PARAM_IS_AUTOMATABLE_PER_KEY, "automatable-per-key"},
    FlagName{CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL, "automatable-per-channel"},
    FlagName{CLAP_PARAM_IS_AUTOMATABLE_PER_PORT, "automatable-per-port"},
    FlagName{CLAP_PARAM_IS_MODULATABLE, "modulatable"},
    FlagName{CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID, "modulatable-per-note-id"},
    FlagName{CLAP_PARAM_IS_MODULATABLE_PER_KEY, "modulatable-per-key"},
    FlagName{CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL, "modulatable-per-channel"},
    FlagName{CLAP_PARAM_IS_MODULATABLE_PER_PORT, "modulatable-per-port"},
    FlagName{CLAP_PARAM_REQUIRES_PROCESS, "requires-process"},
    FlagName{CLAP_PARAM_IS_ENUM, "enum"},
};

constexpr std::array audioPortFlagNames{
    FlagName{CLAP_AUDIO_PORT_IS_MAIN, "main"},
    FlagName{CLAP_AUDIO_PORT_SUPPORTS_64BITS, "supports-64bits"},
    FlagName{CLAP_AUDIO_PORT_PREFERS_64BITS, "prefers-64bits"},
    FlagName{CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, "requires-common-sample-size"},
};

// Only these ids are asked for, so an extension outside the list does not show in the report.
constexpr std::array<const char*, 9> wellKnownExtensions{
    CLAP_EXT_AUDIO_PORTS,   CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE,        CLAP_EXT_GUI,
    CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_LATENCY,    CLAP_EXT_RENDER, CLAP_EXT_CONTEXT_MENU,
};

// Runs for each instance that was created, also when its init failed or a later step threw.
struct PluginDestroyer {
    void operator()(const clap_plugin_t* plugin) const noexcept { plugin->destroy(plugin); }
};
using PluginInstance = std::unique_ptr<const clap_plugin_t, PluginDestroyer>;

// The exception unwinds through the plug-in instance and the module, so both are shut down before
// main prints the message and returns 1.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Descriptor strings other than id and name may be null.
std::string_view text(const char* maybeNull) {
    // A string_view cannot be built from null.
    return maybeNull != nullptr ? maybeNull : "";
}

// Fixed-size name fields filled by the plug-in are not trusted to hold a terminator.
template <std::size_t N> std::string_view fixedText(const char (&field)[N]) {
    // When no terminator is found, find returns the end of the field and the view covers all N
    // characters.
    return {field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field)};
}

// Without a precision, to_chars gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 prints as "0.1". The longest such text has 24 characters, so it fits
// the buffer.
std::string number(double value) {
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

// Eight digits hold any 32-bit value; leading zeros are not written, so 31 gives "1f".
std::string hexText(std::uint32_t value) {
    std::array<char, 8> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return {digits.data(), result.ptr};
}

std::string idText(clap_id id) {
    return id == CLAP_INVALID_ID ? "none" : std::to_string(id);
}

// Each known bit is named and then cleared, so what remains at the end is what the table does not
// know. With the audio port table, 0x11 gives "main, unknown 0x10", and 0 gives "none".
std::string flagsText(std::uint32_t flags, std::span<const FlagName> names) {
    std::string joined;
    for (const FlagName& flag : names) {
        if ((flags & flag.bit) != 0) {
            joined += (joined.empty() ? "" : ", ") + std::string(flag.name);
            flags &= ~flag.bit;
        }
    }
    if (flags != 0) {
        joined += (joined.empty() ? "unknown 0x" : ", unknown 0x") + hexText(flags);
    }
    return joined.empty() ? "none" : joined;
}

// The cast is unchecked: the type and the id must belong together. A null answer passes through
// and means the plug-in does not offer the extension.
template <class Extension> const Extension* extension(const clap_plugin_t& plugin, const char* id) {
    return static_cast<const Extension*>(plugin.get_extension(&plugin, id));
}

void printDescriptor(const clap_plugin_descriptor_t& descriptor) {
    std::cout << "  id:          " << text(descriptor.id) << "\n"
              << "  name:        " << text(descriptor.name) << "\n"
              << "  vendor:      " << text(descriptor.vendor) << "\n"
              << "  url:         " << text(descriptor.url) << "\n"
              << "  version:     " << text(descriptor.version) << "\n"
              << "  description: " << text(descriptor.description) << "\n"
              << "  features:   ";
    // The list ends with a null pointer; a null list prints no features.
    for (const char* const* feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature) {
        std::cout << " " << *feature;
    }
    std::cout << "\n";
}

void printExtensions(const clap_plugin_t& plugin) {
    std::cout << "  extensions: ";
    for (const char* id : wellKnownExtensions) {
        if (plugin.get_extension(&plugin, id) != nullptr) {
            std::cout << " " << id;
        }
    }
    std::cout << "\n";
}

// The same extension serves both directions; isInput has to go to count and get alike, or the
// indices would refer to the other list.
void printAudioPorts(const clap_plugin_t& plugin, bool isInput) {
    const std::string_view direction = isInput ? "inputs" : "outputs";
    const auto* ports = extension<clap_plugin_audio_ports_t>(plugin, CLAP_EXT_AUDIO_PORTS);
    if (ports == nullptr) {
        std::cout << "  audio " << direction << ": not offered\n";
        return;
    }
    const std::uint32_t count = ports->count(&plugin, isInput);
    std::cout << "  audio " << direction << ": " << count << "\n";
    for (std::uint32_t index = 0; index < count; ++index) {
        // Zeroed for each port, so a field the plug-in leaves unset reads as zero or null and not
        // as the previous port's value.
        clap_audio_port_info_t info{};
        // Every index below count should be answered, so a refusal ends the whole run instead of
        // skipping the port.
        if (!ports->get(&plugin, index, isInput, &info)) {
            fail("audio port get failed for " + std::string(direction) + " index " + std::to_string(index));
        }
        std::cout << "    [" << index << "] id " << info.id << " \"" << fixedText(info.name) << "\", "
                  << info.channel_count << " channels, flags " << flagsText(info.flags, audioPortFlagNames)
                  << ", port type " << (info.port_type != nullptr ? info.port_type : "none") << ", in-place pair "
                  << idText(info.in_place_pair) << "\n";
    }
}

// Asks the plug-in itself for the text of a value. The quotes make an empty text or outer spaces
// visible and set it apart from the unquoted "no text" for a refusal.
std::string valueText(const clap_plugin_t& plugin, const clap_plugin_params_t& params, clap_id id, double value) {
    std::array<char, 256> display{};
    if (!params.value_to_text(&plugin, id, value, display.data(), static_cast<std::uint32_t>(display.size()))) {
        return "no text";
    }
    // Ensures that the append below stops inside the buffer: a text that fills all 256 bytes is
    // cut to 255 characters.
    display.back() = '\0';
    std::string quoted = "\"";
    quoted.append(display.data()).append("\"");
    return quoted;
}

// Prints the default twice, as the raw number and as the plug-in words it, so a mismatch between
// the two can be seen.
void printParams(const clap_plugin_t& plugin) {
    const auto* params = extension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
    if (params == nullptr) {
        std::cout << "  parameters: not offered\n";
        return;
    }
    const std::uint32_t count = params->count(&plugin);
    std::cout << "  parameters: " << count << "\n";
    for (std::uint32_t index = 0; index < count; ++index) {
        clap_param_info_t info{};
        if (!params->get_info(&plugin, index, &info)) {
            fail("parameter get_info failed for index " + std::to_string(index));
        }
        std::cout << "    [" << index << "] id " << info.id << " \"" << fixedText(info.name) << "\", min "
                  << number(info.min_value) << ", max " << number(info.max_value) << ", default "
                  << number(info.default_value) << " (" << valueText(plugin, *params, info.id, info.default_value)
                  << "), flags " << flagsText(info.flags, paramFlagNames) << "\n";
    }
}

void printLatency(const clap_plugin_t& plugin) {
    const auto* latency = extension<clap_plugin_latency_t>(plugin, CLAP_EXT_LATENCY);
    if (latency == nullptr) {
        std::cout << "  latency: not offered\n";
        return;
    }
    std::cout << "  latency: " << latency->get(&plugin) << " samples\n";
}

// Works in the order CLAP demands: descriptor, create, init, and only then the extensions. The
// instance is destroyed on return, so at most one plug-in is alive at a time.
void describePlugin(const clap_plugin_factory_t& factory, const clap_host_t& host, std::uint32_t index) {
    const clap_plugin_descriptor_t* descriptor = factory.get_plugin_descriptor(&factory, index);
    // The id is what create_plugin takes, so a descriptor without one is as useless as none.
    if (descriptor == nullptr || descriptor->id == nullptr) {
        fail("the factory gives no descriptor for index " + std::to_string(index));
    }
    // Printed before the plug-in is created, so if creation or init fails the report still shows
    // which one it was.
    std::cout << "\nplug-in [" << index << "]\n";
    printDescriptor(*descriptor);

    // The plug-in receives the host's address, so the host must outlive the instance; the caller
    // keeps it in its own frame.
    const PluginInstance plugin(factory.create_plugin(&factory, &host, descriptor->id));
    if (!plugin) {
        fail(std::string("create_plugin failed for ") + descriptor->id);
    }
    if (!plugin->init(plugin.get())) {
        fail(std::string("init failed for ") + descriptor->id);
    }
    printExtensions(*plugin);
    printAudioPorts(*plugin, true);
    printAudioPorts(*plugin, false);
    printParams(*plugin);
    printLatency(*plugin);
}

void describeModule(const char* path) {
    // Declared before everything taken from it: the factory and descriptors point into the
    // module's memory and are valid only while it is loaded.
    const tools::Loaded<tools::ClapModule> module = tools::ClapModule::load(path);
    if (!module.value) {
        fail(module.error);
    }
    const clap_version_t& version = module.value->entry().clap_version;
    std::cout << "module: " << path << "\n"
              << "CLAP version: " << version.major << "." << version.minor << "." << version.revision << "\n";

    const clap_plugin_factory_t* factory = module.value->pluginFactory();
    if (factory == nullptr) {
        fail("the module offers no clap.plugin-factory");
    }
    const std::uint32_t count = factory->get_plugin_count(factory);
    std::cout << "plug-ins: " << count << "\n";
    // One host serves all the plug-ins and stays at this address until the loop is done.
    const clap_host_t host = tools::silentHost("pumo-info");
    for (std::uint32_t index = 0; index < count; ++index) {
        describePlugin(*factory, host, index);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Taken as the option only when it is the sole argument; with anything after it the usage text
    // appears.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "pumo-info " << PUMO_VERSION << "\n";
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: pumo-info <path-to-.clap> | --version\n";
        // A wrong call returns 2, which sets it apart from a module that could not be described,
        // 1.
        return 2;
    }
    try {
        describeModule(argv[1]);
    } catch (const std::exception& error) {
        // Sends out the part of the report already printed, so on a shared terminal the error
        // follows it.
        std::cout.flush();
        std::cerr << "pumo-info: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
