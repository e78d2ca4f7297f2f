/*
 * Builds the channel pointer lists and port descriptors through which a process call reaches its
 * audio, backed by sample vectors the object owns. Input ports are made first because in-place
 * output borrows their pointers, and both steps need frames_ and storage_, which declaration order
 * initialises earlier.
 */
#include "tests/host/TestBuffers.h"

#include <algorithm>

namespace testhost {

ProcessBuffers::ProcessBuffers(const std::vector<std::uint32_t>& inputChannels,
                               const std::vector<std::uint32_t>& outputChannels, std::uint32_t frames, bool inPlace)
    : frames_(frames), inputs_(makePorts(inputChannels, nullptr)),
      outputs_(makePorts(outputChannels, inPlace ? &inputs_ : nullptr)) {}

ProcessBuffers::Ports ProcessBuffers::makePorts(const std::vector<std::uint32_t>& channelCounts,
                                                const Ports* sharedPort0) {
    Ports made;
    for (const std::uint32_t count : channelCounts) {
        std::vector<float*>& pointers = made.channels.emplace_back();
        const bool sharing = sharedPort0 != nullptr && made.channels.size() == 1 && !sharedPort0->channels.empty();
        for (std::uint32_t channel = 0; channel < count; ++channel) {
            // Sharing goes channel by channel, and channels beyond the input's count get storage
            // of their own: with inputs {2, 1} and output {3} in place, channels 0 and 1 are
            // shared and channel 2 is new.
            if (sharing && channel < sharedPort0->channels.front().size()) {
                pointers.push_back(sharedPort0->channels.front()[channel]);
            } else {
                // storage_ may grow; the buffers of its channels stay where they are.
                pointers.push_back(storage_.emplace_back(frames_, 0.0f).data());
            }
        }
    }
    // data() is taken once each list is complete, since a later push_back could move the pointers.
    for (std::vector<float*>& pointers : made.channels) {
        made.ports.push_back({pointers.data(), nullptr, static_cast<std::uint32_t>(pointers.size()), 0, 0});
    }
    return made;
}

std::span<float> ProcessBuffers::samples(const Ports& ports, std::size_t port, std::size_t channel) const {
    return {ports.channels.at(port).at(channel), frames_};
}

} // namespace testhost
