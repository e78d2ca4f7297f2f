#pragma once

// The kick's Pumo for the tests that duck with another format: the built CLAP module in Send
// mode on letter A, playing the kicks a quarter second late on CLAP's seconds timeline.
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/TestBuffers.h"
#include "tests/host/TestEvents.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/SendersInTurn.h"

#include <cstdint>
#include <vector>

namespace pumotest {

class LetterSender {
public:
    explicit LetterSender(std::uint32_t block) : block_(block), buffers_({2, 2}, {2}, block) {
        testhost::InputEvents sending;
        sending.paramValue(0, qop::Mode, 1);
        testhost::OutputEvents out;
        sender_.ext<clap_plugin_params>(CLAP_EXT_PARAMS)->flush(sender_.get(), sending.clapEvents(), out.clapEvents());
        sender_.activate(48000.0, 1, block);
        sender_.startProcessing();
    }

    // The block of the song from frame start on.
    void send(std::uint64_t start) {
        for (std::uint32_t i = 0; i < block_; ++i)
            buffers_.input(0, 0)[i] = buffers_.input(0, 1)[i] = lateKicks(start + i);
        const clap_event_transport transport = playingAt(start);
        testhost::InputEvents none;
        testhost::OutputEvents out;
        testhost::process(sender_, block_, buffers_, none, out, &transport);
    }

private:
    std::uint32_t block_;
    testhost::TestHost host_;
    testhost::TestPlugin sender_{pumoModule(), host_, pumoId};
    testhost::ProcessBuffers buffers_;
};

// The ducked track of a song of frames: in each block the sender and the ducker take their
// turns in the host's order; duck(start, ducked) appends the ducker's block.
template <typename Duck>
std::vector<float> playInTurn(LetterSender& sender, Duck&& duck, bool duckerFirst, std::uint64_t frames,
                              std::uint32_t block) {
    std::vector<float> ducked;
    for (std::uint64_t start = 0; start < frames; start += block) {
        if (duckerFirst) {
            duck(start, ducked);
            sender.send(start);
        } else {
            sender.send(start);
            duck(start, ducked);
        }
    }
    return ducked;
}

} // namespace pumotest
