/*
 * Loads LV2 and VST3 plug-ins through JUCE's format classes and gives tests an instance, its
 * parameters and its saved state. The path from bundleOf goes to Host::scan, one of the resulting
 * descriptions goes to Host::instantiate, and the free functions then work on that instance. A
 * Host must be alive whenever Host::get is called, since the object registers itself in a plain
 * global pointer.
 */
#include "tests/juce/JuceHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace jucehost {

namespace {

Host* theHost = nullptr;

} // namespace

// An unset variable and an empty one both come back as an empty string.
std::string bundleOf(Format format) {
    const char* path = std::getenv(format == Format::Lv2 ? "PUMO_LV2_BUNDLE" : "PUMO_VST3_BUNDLE");
    return path ? path : "";
}

Host::Host() {
    theHost = this;
}

Host::~Host() {
    theHost = nullptr;
}

Host& Host::get() {
    if (!theHost)
        throw std::logic_error("no JUCE host: main makes it");
    return *theHost;
}

juce::AudioPluginFormat& Host::formatOf(Format format) {
    if (format == Format::Lv2)
        return lv2_;
    return vst3_;
}

// Results are kept per format and path, empty ones included, so a bundle that yielded nothing is
// not scanned again.
const std::vector<juce::PluginDescription>& Host::scan(Format format, const std::string& bundle) {
    const auto key = std::pair{format, bundle};
    const auto known = scanned_.find(key);
    if (known != scanned_.end())
        return known->second;
    return scanned_.emplace(key, scanOnce(format, bundle)).first->second;
}

std::vector<juce::PluginDescription> Host::scanOnce(Format format, const std::string& bundle) {
    juce::OwnedArray<juce::PluginDescription> found;
    const juce::File file(bundle);
    if (format == Format::Lv2) {
        // An LV2 host finds plug-ins by URI among the bundles of its path: here a
        // folder with this bundle alone, beside the system's folders (which hold
        // the LV2 vocabulary, and the plug-ins installed there).
        const std::filesystem::path link = lv2Path_.path() / file.getFileName().toStdString();
        // A bundle of the same file name may have been linked by an earlier scan, and creating a
        // link over an existing one throws. This removes the link, not the bundle.
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(bundle, link);
        const juce::StringArray uris =
            lv2_.searchPathsForPlugins(juce::FileSearchPath(lv2Path_.path().string()), false, false);
        // For LV2, JUCE takes the plug-in's URI here in place of a file path.
        if (uris.contains(lv2Uri))
            lv2_.findAllTypesForFile(found, lv2Uri);
    } else {
        vst3_.findAllTypesForFile(found, file.getFullPathName());
    }
    // The OwnedArray deletes its descriptions on return, so they are copied out.
    std::vector<juce::PluginDescription> descriptions;
    for (const juce::PluginDescription* description : found)
        descriptions.push_back(*description);
    return descriptions;
}

std::unique_ptr<juce::AudioPluginInstance> Host::instantiate(const juce::PluginDescription& description) {
    const Format format = description.pluginFormatName == lv2_.getName() ? Format::Lv2 : Format::Vst3;
    juce::String error;
    auto instance = formatOf(format).createInstanceFromDescription(description, sampleRate, maxBlock, error);
    // A failed load marks the test as failed but does not stop it: the caller gets null.
    EXPECT_TRUE(instance) << error;
    return instance;
}

juce::AudioProcessorParameter& parameter(juce::AudioPluginInstance& instance, std::string_view name) {
    // The first parameter with exactly this name wins.
    for (juce::AudioProcessorParameter* p : instance.getParameters())
        if (p->getName(1024) == juce::String(name.data(), name.size()))
            return *p;
    ADD_FAILURE() << "no parameter named " << name;
    // There is no reference to return, so the test cannot go on from here.
    throw std::runtime_error("no such parameter");
}

void type(juce::AudioProcessorParameter& parameter, const juce::String& text) {
    // Both calls use JUCE's normalised 0 to 1 range, so the plug-in's own text parsing picks the
    // value.
    parameter.setValueNotifyingHost(parameter.getValueForText(text));
}

std::string stateOf(juce::AudioPluginInstance& instance) {
    juce::MemoryBlock block;
    instance.getStateInformation(block);
    // State is binary and may hold zero bytes, hence the explicit length.
    return {static_cast<const char*>(block.getData()), block.getSize()};
}

// Answers an empty string when the state does not have the expected form.
std::string pumoTextOf(Format format, const std::string& state) {
    if (format == Format::Vst3) {
        // JUCE keeps the component's stream as Base64 in XML of its own.
        const auto xml = juce::AudioProcessor::getXmlFromBinary(state.data(), static_cast<int>(state.size()));
        juce::MemoryBlock stream;
        if (!xml || !xml->getChildByName("IComponent") ||
            !stream.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
            return {};
        return stream.toString().toStdString();
    }
    // lilv writes the state text as a long Turtle literal.
    constexpr std::string_view quotes = "\"\"\"";
    // Matching the quotes together with the first word passes over other long literals.
    const std::size_t start = state.find(std::string(quotes) + "kit-state");
    if (start == std::string::npos)
        return {};
    // The search starts behind the opening quotes, which it would otherwise find again. With the
    // opening quotes at 2 and the closing ones at 16, the text is the 11 characters from 5.
    const std::size_t end = state.find(quotes, start + quotes.size());
    if (end == std::string::npos)
        return {};
    return state.substr(start + quotes.size(), end - start - quotes.size());
}

} // namespace jucehost
