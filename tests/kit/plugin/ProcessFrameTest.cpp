/*
 * Drives a plug-in through its CLAP process entry and checks what reaches the product's own
 * process(): where one host buffer is cut into sub-blocks, which parameter values, transport and
 * sidechain each sub-block sees, and what comes out when the port layout cannot be processed. The
 * fixture activates a RecordingPlugin, a test fills the input event list, and run() hands both to
 * the plug-in, which appends one entry to plugin.blocks per sub-block. Blocks and events stay from
 * one run to the next, so tests that count blocks over several runs clear them in between.
 */
#include "tests/host/TestHost.h"
#include "tests/kit/plugin/RecordingPlugin.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace {

using kittest::RecordingPlugin;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::ProcessBuffers;

// CLAP keeps beats as fixed point, so the double is scaled by CLAP_BEATTIME_FACTOR before the
// cast. The header stays zeroed here; the test that pushes the struct as a raw event fills it in
// itself.
clap_event_transport_t playingAt(double beats, double tempo) {
    clap_event_transport_t transport{};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = tempo;
    transport.song_pos_beats = static_cast<clap_beattime>(beats * CLAP_BEATTIME_FACTOR);
    return transport;
}

class ProcessFrameTest : public ::testing::Test {
protected:
    ProcessFrameTest() { plugin.clapActivate(48000.0, 4096); }

    // A null transport means the host offers none with the block. Event lists are taken from the
    // fixture, so whatever a test queued before the call goes in with it.
    clap_process_status run(ProcessBuffers& buffers, std::uint32_t frames,
                            const clap_event_transport_t* transport = nullptr) {
        // The plug-in works out each block's offset from this pointer, so it has to be set before
        // process. Layouts with no input port or an empty first port have no channel to point at
        // and keep the old value.
        if (!buffers.inputPorts().empty() && buffers.inputPorts()[0].channel_count > 0)
            plugin.firstInput = buffers.input(0, 0).data();
        const clap_process process =
            testhost::processContext(buffers, frames, in.clapEvents(), out.clapEvents(), transport);
        return plugin.clapPlugin()->process(plugin.clapPlugin(), &process);
    }

    // The host is declared before the plug-in because the plug-in is built from it and, with
    // members destroyed in reverse order, goes away first.
    testhost::TestHost host;
    RecordingPlugin plugin{host.clapHost()};
    InputEvents in;
    OutputEvents out;
};

TEST_F(ProcessFrameTest, SplitsAtParameterEventsAndAppliesThemFirst) {
    ProcessBuffers buffers({2, 2}, {2}, 512);
    // The two events at frame 100 share one cut and the later one wins, so the second block starts
    // at -9. The note at 300 makes no cut: the blocks are 100 and 512 - 100 = 412 frames long.
    in.paramValue(0, 0, -3).paramValue(100, 0, -6).paramValue(100, 0, -9).noteOn(300);
    EXPECT_EQ(run(buffers, 512), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(plugin.blocks.size(), 2u);
    EXPECT_EQ(plugin.blocks[0].offset, 0u);
    EXPECT_EQ(plugin.blocks[0].frames, 100u);
    EXPECT_EQ(plugin.blocks[0].gain, -3);
    EXPECT_EQ(plugin.blocks[1].offset, 100u);
    EXPECT_EQ(plugin.blocks[1].frames, 412u);
    EXPECT_EQ(plugin.blocks[1].gain, -9);
}

TEST_F(ProcessFrameTest, EventsBeyondTheBlockApplyAfterIt) {
    ProcessBuffers buffers({2, 2}, {2}, 512);
    // Frame 700 lies past the 512 frames of this call. The block still runs at the default of -12,
    // and the value is in place once process returns.
    in.paramValue(700, 0, -20);
    run(buffers, 512);
    ASSERT_EQ(plugin.blocks.size(), 1u);
    EXPECT_EQ(plugin.blocks[0].frames, 512u);
    EXPECT_EQ(plugin.blocks[0].gain, -12);
    EXPECT_EQ(plugin.params().get(0), -20);
}

TEST_F(ProcessFrameTest, ZeroFramesStillAppliesEventsAndSendsChanges) {
    ProcessBuffers buffers({2, 2}, {2}, 16);
    // This change comes from the plug-in's side and has to be reported to the host, while the gain
    // event came from the host and is not echoed. That is why one output event is expected, not
    // two.
    plugin.setParam(2, 75);
    in.paramValue(0, 0, -1);
    run(buffers, 0);
    EXPECT_TRUE(plugin.blocks.empty());
    EXPECT_EQ(plugin.params().get(0), -1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.as<clap_event_param_value>(0).value, 75);
}

TEST_F(ProcessFrameTest, TransportAdvancesAcrossSubBlocks) {
    ProcessBuffers buffers({2, 2}, {2}, 48000);
    // 24000 frames at 48000 Hz are half a second, which at 120 beats a minute is one beat, so the
    // second block starts at 8 + 1 = 9.
    in.transport(0, playingAt(8, 120)).paramValue(24000, 0, -6);
    run(buffers, 48000);
    ASSERT_EQ(plugin.blocks.size(), 2u);
    EXPECT_TRUE(plugin.blocks[1].transport.playing);
    EXPECT_DOUBLE_EQ(plugin.blocks[0].transport.beats, 8.0);
    EXPECT_DOUBLE_EQ(plugin.blocks[1].transport.beats, 9.0);
}

TEST_F(ProcessFrameTest, TransportDefaultsFillWhatTheHostLeavesOut) {
    ProcessBuffers buffers({2, 2}, {2}, 64);
    // The tempo flag is set but the tempo is 0, which counts as no tempo: the product sees 120.
    clap_event_transport_t transport = playingAt(4, 0);
    transport.flags &= ~static_cast<std::uint32_t>(CLAP_TRANSPORT_HAS_BEATS_TIMELINE);
    transport.flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE; // with a denominator of 0
    transport.tsig_num = 7;
    run(buffers, 64, &transport);
    ASSERT_EQ(plugin.blocks.size(), 1u);
    const kit::Transport& seen = plugin.blocks[0].transport;
    EXPECT_EQ(seen.tempo, 120);
    EXPECT_FALSE(seen.playing); // playing comes only with a beats timeline
    EXPECT_EQ(seen.beats, 0);
    EXPECT_EQ(seen.tsigNum, 4u);
    EXPECT_EQ(seen.tsigDen, 4u);
}

// The whole transport is there to read; only its header tells what may be.
TEST_F(ProcessFrameTest, TransportsShorterThanTheirTypeOrOfAnotherSpaceAreSkipped) {
    struct Case {
        const char* name;
        std::uint32_t size;
        std::uint16_t space;
    };
    for (const Case& c : {Case{"header only", sizeof(clap_event_header_t), CLAP_CORE_EVENT_SPACE_ID},
                          Case{"one byte short", sizeof(clap_event_transport_t) - 1, CLAP_CORE_EVENT_SPACE_ID},
                          Case{"another space", sizeof(clap_event_transport_t), 1}}) {
        // The plug-in is shared by the three cases, so the blocks and events of the case before
        // must go or the count of one would fail.
        plugin.blocks.clear();
        in.clear();
        clap_event_transport_t transport = playingAt(8, 90);
        transport.header = {c.size, 0, c.space, CLAP_EVENT_TRANSPORT, 0};
        // The true size is passed beside the header, so the bytes are all present even when the
        // header claims fewer.
        in.push(transport.header, sizeof transport);
        ProcessBuffers buffers({2, 2}, {2}, 64);
        run(buffers, 64);
        ASSERT_EQ(plugin.blocks.size(), 1u) << c.name;
        EXPECT_FALSE(plugin.blocks[0].transport.playing) << c.name;
        // The pushed transport says 90, so reading 120 shows that the event was ignored as a
        // whole.
        EXPECT_EQ(plugin.blocks[0].transport.tempo, 120) << c.name;
    }
}

TEST_F(ProcessFrameTest, FlushesDenormalsOnlyWhileProcessing) {
    ProcessBuffers buffers({2, 2}, {2}, 32);
    const unsigned before = _mm_getcsr();
    run(buffers, 32);
    // The whole control register is compared, not just the two flush bits, so process has to put
    // back exactly what it found.
    EXPECT_EQ(_mm_getcsr(), before);
    ASSERT_EQ(plugin.blocks.size(), 1u);
    // 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero; both must be on while the product
    // runs.
    EXPECT_EQ(plugin.blocks[0].flushBits, 0x8040u);
}

TEST_F(ProcessFrameTest, SidechainPortFeedsOneOrTwoChannels) {
    struct Case {
        std::vector<std::uint32_t> inputs;
        bool sidechain;
        bool mono;
    };
    // A one-channel sidechain is handed over as the same pointer for left and right. A second port
    // with no channels counts as no sidechain, just like a missing port.
    for (const Case& c :
         {Case{{2, 2}, true, false}, Case{{2, 1}, true, true}, Case{{2, 0}, false, false}, Case{{2}, false, false}}) {
        plugin.blocks.clear();
        ProcessBuffers buffers(c.inputs, {2}, 8);
        run(buffers, 8);
        ASSERT_EQ(plugin.blocks.size(), 1u);
        EXPECT_EQ(plugin.blocks[0].sidechain, c.sidechain) << c.inputs.size();
        EXPECT_EQ(plugin.blocks[0].sidechainMono, c.mono) << c.inputs.size();
    }
    plugin.sidechain = false;
    plugin.clapActivate(48000.0, 4096); // a product's ports change only while it is inactive
    plugin.blocks.clear();
    ProcessBuffers buffers({2, 2}, {2}, 8);
    run(buffers, 8);
    EXPECT_FALSE(plugin.blocks.at(0).sidechain);
}

TEST_F(ProcessFrameTest, UnusableLayoutsPassAudioThroughAndStillApplyChanges) {
    ProcessBuffers mono({1}, {2}, 4);
    for (float& s : mono.input(0, 0))
        s = 0.5f;
    // Filled with a value that is neither the input nor silence, so the 0 expected below proves
    // that the channel was written.
    for (float& s : mono.output(0, 1))
        s = 9.0f;
    in.paramValue(2, 0, -7);
    run(mono, 4);
    EXPECT_TRUE(plugin.blocks.empty());
    EXPECT_EQ(plugin.params().get(0), -7);
    EXPECT_EQ(mono.output(0, 0)[3], 0.5f);
    EXPECT_EQ(mono.output(0, 1)[3], 0.0f);

    // With input and output sharing memory, the pass-through must leave the samples standing
    // rather than clear the output first.
    ProcessBuffers inPlace({1}, {1}, 4, true);
    for (float& s : inPlace.input(0, 0))
        s = 0.25f;
    run(inPlace, 4);
    EXPECT_EQ(inPlace.output(0, 0)[0], 0.25f);

    ProcessBuffers noPorts({}, {}, 4);
    EXPECT_EQ(run(noPorts, 4), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(plugin.blocks.empty());
}

TEST_F(ProcessFrameTest, LatencyChangeAsksForOneRestartPerActivation) {
    ProcessBuffers buffers({2, 2}, {2}, 8);
    // Differs from the latency of 0 in force since the fixture's activation. The first run notices
    // and asks for a restart; the second sees the same difference and must not ask again.
    plugin.reportedLatency = 64;
    run(buffers, 8);
    run(buffers, 8);
    EXPECT_EQ(host.restartRequests, 1);
    plugin.clapActivate(48000.0, 4096);
    EXPECT_EQ(plugin.latency(), 64u);
    EXPECT_EQ(host.latencyChanges, 1);
    run(buffers, 8);
    EXPECT_EQ(host.restartRequests, 1);
    // The latency is still 64, so this activation has no change to announce.
    plugin.clapActivate(48000.0, 4096);
    EXPECT_EQ(host.latencyChanges, 1);
}

} // namespace
