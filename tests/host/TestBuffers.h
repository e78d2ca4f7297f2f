#pragma once

#include "kit/core/Clap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace testhost {

// 32-bit audio for any number of input and output ports, each with its own
// channel count; samples start at zero and are filled by the test.
class ProcessBuffers {
public:
    // E.g. ProcessBuffers({2, 2}, {2}, 256) for a main and a sidechain input and
    // one output. With inPlace, output port 0 shares its channels with input port 0.
    ProcessBuffers(const std::vector<std::uint32_t>& inputChannels, const std::vector<std::uint32_t>& outputChannels,
                   std::uint32_t frames, bool inPlace = false);
    ProcessBuffers(const ProcessBuffers&) = delete;
    ProcessBuffers& operator=(const ProcessBuffers&) = delete;
    ProcessBuffers(ProcessBuffers&&) = default;
    ProcessBuffers& operator=(ProcessBuffers&&) = default;

    std::uint32_t frames() const { return frames_; }

    // One channel's samples; throws for a port or channel that does not exist.
    std::span<float> input(std::size_t port, std::size_t channel) { return samples(inputs_, port, channel); }
    std::span<float> output(std::size_t port, std::size_t channel) { return samples(outputs_, port, channel); }

    // The arrays clap_process points at; a test may set constant_mask or latency.
    std::span<clap_audio_buffer_t> inputPorts() { return inputs_.ports; }
    std::span<clap_audio_buffer_t> outputPorts() { return outputs_.ports; }

private:
    struct Ports {
        std::vector<std::vector<float*>> channels; // per port, as data32 sees them
        std::vector<clap_audio_buffer_t> ports;
    };

    Ports makePorts(const std::vector<std::uint32_t>& channelCounts, const Ports* sharedPort0);
    std::span<float> samples(const Ports& ports, std::size_t port, std::size_t channel) const;

    std::uint32_t frames_;
    std::vector<std::vector<float>> storage_; // every owned channel
    Ports inputs_;
    Ports outputs_;
};

} // namespace testhost
