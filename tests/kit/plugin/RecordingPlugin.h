/*
 * Supplies the product that the core tests run: a plug-in whose process() notes what it was given
 * and writes the negated input to the output. A test sets firstInput to the start of the host's
 * input channel, calls process through the CLAP interface, and reads the results from blocks. The
 * sidechain and reportedLatency fields are answers to the core's questions and can be changed by a
 * test between calls.
 */
#pragma once

// A minimal product for exercising the core: it records every sub-block it
// is handed, with the parameter values and float state seen at its start.
#include "kit/plugin/Plugin.h"

#include <xmmintrin.h>

#include <array>
#include <string_view>
#include <vector>

namespace kittest {

inline constexpr std::array<std::string_view, 3> shapeLabels{"Sine", "Saw", "Side chain"};

// The ids jump from 2 to 7, so an id is not always an index into this array.
inline const std::array<kit::ParamInfo, 4> recordingParams{{
    {0, "gain", "Gain", kit::ParamUnit::Decibels, -36, 0, -12, {}, false, false, "Gain help", false},
    {1, "shape", "Shape", kit::ParamUnit::Choice, 0, 2, 0, shapeLabels, false, false, "Shape help", false},
    {2, "amount", "Amount", kit::ParamUnit::Percent, 0, 100, 50, {}, false, false, "Amount help", false},
    {7, "secret", "Secret", kit::ParamUnit::Toggle, 0, 1, 0, {}, false, false, "", true},
}};

inline const clap_plugin_descriptor recordingDescriptor{{1, 2, 6}, "test.recording", "Recording", "Tests", "", "", "",
                                                        "0.1",     "Records blocks", nullptr};

struct RecordedBlock {
    std::uint32_t frames;
    std::size_t offset; // first frame, from the channel pointer
    double gain;
    kit::Transport transport;
    unsigned flushBits; // MXCSR FTZ|DAZ during the call
    bool sidechain;
    bool sidechainMono;
};

class RecordingPlugin final : public kit::Plugin {
public:
    explicit RecordingPlugin(const clap_host* host) : kit::Plugin(host, &recordingDescriptor, recordingParams) {}

    void activate(double sampleRate) override { activatedAt = sampleRate; }
    void reset() override { ++resets; }
    void process(kit::ProcessBlock& block) override {
        // The offset is a pointer difference, which has meaning only while firstInput points into
        // the same channel buffer as inL. The mono flag needs the null check as well, since two
        // null pointers would also compare equal.
        blocks.push_back({block.frames, static_cast<std::size_t>(block.inL - firstInput), params().get(0),
                          block.transport, _mm_getcsr() & 0x8040u, block.scL != nullptr,
                          block.scL != nullptr && block.scL == block.scR});
        // Negating the samples makes processed audio differ from audio the core merely passed
        // through, except for silence.
        for (std::uint32_t i = 0; i < block.frames; ++i) {
            block.outL[i] = -block.inL[i];
            block.outR[i] = -block.inR[i];
        }
    }
    kit::EditorSize editorSize() const override { return {100, 50}; }
    void buildView(kit::ui::View&) override {}
    bool hasSidechain() const override { return sidechain; }
    std::uint32_t latencySamples() const override { return reportedLatency; }

    const float* firstInput = nullptr;
    std::vector<RecordedBlock> blocks;
    double activatedAt = 0;
    int resets = 0;
    bool sidechain = true;
    std::uint32_t reportedLatency = 0;
};

} // namespace kittest
