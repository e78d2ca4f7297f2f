#pragma once

// Pumo as JUCE's own plug-in hosting sees it: its LV2 and VST3 formats scan
// the bundle, describe the plug-in and make instances, on the message thread
// that the test program's main runs.
#include "tests/host/TemporaryFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jucehost {

enum class Format { Lv2, Vst3 };

// The URI of Pumo's LV2 plug-in, by which LV2 hosts find it.
inline constexpr const char* lv2Uri = "urn:io.qe4:pumo";

// The bundle under test, named by the environment (PUMO_LV2_BUNDLE,
// PUMO_VST3_BUNDLE); empty when this run has none.
std::string bundleOf(Format format);

// Every assertion JUCE logged since the last call: how JUCE says that a
// plug-in, or the test, broke one of its rules.
std::vector<std::string> takeAssertions();

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The one host of the process, made by main once JUCE is running.
    static Host& get();

    // What the format finds in the bundle, scanned once a run.
    const std::vector<juce::PluginDescription>& scan(Format format, const std::string& bundle);
    std::unique_ptr<juce::AudioPluginInstance> instantiate(const juce::PluginDescription& description);

private:
    juce::AudioPluginFormat& formatOf(Format format);
    std::vector<juce::PluginDescription> scanOnce(Format format, const std::string& bundle);

    testhost::TemporaryFolder lv2Path_{"juce-lv2-path"};
    juce::LV2PluginFormat lv2_;
    juce::VST3PluginFormat vst3_;
    std::map<std::pair<Format, std::string>, std::vector<juce::PluginDescription>> scanned_;
};

inline constexpr double sampleRate = 48000.0;
inline constexpr int maxBlock = 512;

// A parameter by its name, as a host's generic editor lists it; fails the test
// and throws when there is none.
juce::AudioProcessorParameter& parameter(juce::AudioPluginInstance& instance, std::string_view name);

// Sets a parameter from a typed text as a host's text field does: the
// plug-in's own parsing where the format has it, then the normalised value.
void type(juce::AudioProcessorParameter& parameter, const juce::String& text);

// The saved state, and Pumo's own state text inside it.
std::string stateOf(juce::AudioPluginInstance& instance);
std::string pumoTextOf(Format format, const std::string& state);

} // namespace jucehost
