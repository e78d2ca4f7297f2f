// Letters with Lookahead through the real module: whatever the order the
// host runs the tracks in, on one thread or two, at any block size, with one
// sender or three, the ducked track is the reference (the kick's track first,
// one thread, 512-frame blocks, without lookahead) delayed by the reported
// latency; and so through a loop, a locate and a stopped transport.
#include "tests/host/ChildProgram.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/SendersInTurn.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using pumotest::kicks;
using pumotest::pumoId;
using pumotest::pumoModule;

enum : clap_id { Mode, Depth, Sensitivity, Release, Source, SendTo, Mute, Mix, Delta, Lookahead };
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t referenceBlock = 512;
constexpr std::uint64_t songFrames = 120000; // five kicks

using Signal = std::function<float(std::int64_t songFrame)>;

// Two threads meet at the end of each cycle; the last to arrive sets up the next
// before either goes on. std::barrier of this toolchain's library hangs now and
// then where it has no futex (mingw under Wine): a plain lock and condition.
class CycleEnd {
public:
    explicit CycleEnd(std::function<void()> next) : next_(std::move(next)) {}

    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        const std::uint64_t cycle = cycle_;
        if (++arrived_ == parties) {
            arrived_ = 0;
            next_();
            ++cycle_;
            lock.unlock();
            cycleDone_.notify_all();
            return;
        }
        cycleDone_.wait(lock, [&] { return cycle_ != cycle; });
    }

private:
    static constexpr int parties = 2;
    std::function<void()> next_;
    std::mutex mutex_;
    std::condition_variable cycleDone_;
    int arrived_ = 0;
    std::uint64_t cycle_ = 0;
};

float bass(std::int64_t frame) {
    return 0.5f * std::sin(2.0f * 3.14159265f * 55.0f * static_cast<float>(frame) / 48000.0f);
}

// The kick of sender n, later by a third of a kick spacing for each; the
// first a quarter second in, as a ducker joining a letter hears only what
// comes after its first block.
Signal kickOf(int sender) {
    return [sender](std::int64_t frame) {
        const auto spacing = static_cast<std::int64_t>(pumotest::kickSpacing);
        const std::int64_t late = frame - spacing / 2 - sender * spacing / 3;
        return late < 0 ? 0.0f : kicks(static_cast<std::uint64_t>(late));
    };
}

// One track's instance, set up before activate as a project loads, and all
// it has played.
class Track {
public:
    Track(bool sends, bool lookahead, std::uint32_t maxFrames, Signal signal)
        : plugin_(pumoModule(), host_, pumoId), buffers_({2, 2}, {2}, maxFrames), signal_(std::move(signal)) {
        testhost::InputEvents setup;
        setup.paramValue(0, Mode, sends ? 1 : 0).paramValue(0, Source, 2).paramValue(0, SendTo, 0);
        setup.paramValue(0, Lookahead, lookahead ? 1 : 0);
        testhost::OutputEvents out;
        const auto* params = plugin_.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
        params->flush(plugin_.get(), setup.clapEvents(), out.clapEvents());
        plugin_.activate(sampleRate, 1, maxFrames);
        plugin_.startProcessing();
    }

    // The next frames of the song from songFrame on, the timeline playing there or stopped; a
    // host that makes up for latencies plays the track ahead by its latency.
    void play(std::uint32_t frames, std::int64_t songFrame, bool playing, bool playsAhead = false) {
        const std::int64_t ahead = playsAhead ? latency() : 0;
        for (std::uint32_t i = 0; i < frames; ++i)
            buffers_.input(0, 0)[i] = buffers_.input(0, 1)[i] = signal_(songFrame + ahead + i);
        const clap_event_transport transport = pumotest::playingAt(static_cast<std::uint64_t>(songFrame));
        testhost::InputEvents none;
        testhost::OutputEvents out;
        testhost::process(plugin_, frames, buffers_, none, out, playing ? &transport : nullptr);
        const std::span<float> left = buffers_.output(0, 0);
        played_.insert(played_.end(), left.begin(), left.begin() + frames);
    }

    std::uint32_t latency() const { return plugin_.ext<clap_plugin_latency>(CLAP_EXT_LATENCY)->get(plugin_.get()); }
    const std::vector<float>& played() const { return played_; }

private:
    testhost::TestHost host_;
    testhost::TestPlugin plugin_;
    testhost::ProcessBuffers buffers_;
    Signal signal_;
    std::vector<float> played_;
};

// Where the song is at each host cycle: plays on, loops, locates or stops.
struct Timeline {
    const char* name;
    // The song frame of the cycle starting at the frame-th frame played, and whether it plays.
    std::function<std::pair<std::int64_t, bool>(std::uint64_t frame)> at;
};

const Timeline playsOn{"plays on", [](std::uint64_t frame) { return std::pair(std::int64_t(frame), true); }};

// A kick every half second, and the host's turn of the tracks in every cycle.
struct Session {
    int senders = 1;
    bool duckerFirst = false;
    bool twoThreads = false;
    std::uint32_t maxFrames = referenceBlock;
    bool randomBlocks = false;
    bool lookahead = true;
    Timeline timeline = playsOn;
    // The host makes up for each track's latency by playing it that far ahead, and gives the
    // plug-ins the positions of their output (Ardour); the senders look ahead too.
    bool compensates = false;
};

std::string describe(const Session& session) {
    return std::to_string(session.senders) + " sender(s), ducker " + (session.duckerFirst ? "first" : "last") +
           (session.twoThreads ? ", two threads" : ", one thread") + ", blocks " +
           (session.randomBlocks ? "random to " : "") + std::to_string(session.maxFrames) + ", timeline " +
           session.timeline.name + (session.compensates ? ", host compensates" : "");
}

// Plays the song through the session's tracks; returns the ducker's output and latency.
std::pair<std::vector<float>, std::uint32_t> play(const Session& session) {
    const pumotest::UniqueBus bus{"lookahead"};
    std::vector<std::unique_ptr<Track>> senders;
    for (int n = 0; n < session.senders; ++n)
        senders.push_back(std::make_unique<Track>(true, session.compensates, session.maxFrames, kickOf(n)));
    Track ducker(false, session.lookahead, session.maxFrames, bass);

    std::mt19937 blockSizes(24);
    std::uniform_int_distribution<std::uint32_t> anySize(1, session.maxFrames);
    std::uint32_t frames = 0;
    std::int64_t songFrame = 0;
    bool playing = true;
    const auto playSenders = [&] {
        for (const auto& sender : senders)
            sender->play(frames, songFrame, playing, session.compensates);
    };
    const auto playDucker = [&] { ducker.play(frames, songFrame, playing, session.compensates); };
    const auto playCycle = [&] {
        if (session.duckerFirst) {
            playDucker();
            playSenders();
        } else {
            playSenders();
            playDucker();
        }
    };

    std::uint64_t done = 0;
    bool finished = false;
    const auto nextCycle = [&]() noexcept {
        finished = done >= songFrames;
        frames = session.randomBlocks ? anySize(blockSizes) : session.maxFrames;
        std::tie(songFrame, playing) = session.timeline.at(done);
        done += frames;
    };
    nextCycle();
    if (!session.twoThreads) {
        for (; !finished; nextCycle())
            playCycle();
        return {ducker.played(), ducker.latency()};
    }
    // Each thread plays its tracks of a cycle at once with the other's; the
    // next cycle starts when both are through.
    CycleEnd cycleEnd(nextCycle);
    std::jthread senderThread([&] {
        while (!finished) {
            playSenders();
            cycleEnd.arriveAndWait();
        }
    });
    while (!finished) {
        playDucker();
        cycleEnd.arriveAndWait();
    }
    senderThread.join();
    return {ducker.played(), ducker.latency()};
}

// Today's ducker, as a host that runs the kick's track first makes it.
std::vector<float> reference(int senders, const Timeline& timeline) {
    Session session{senders};
    session.lookahead = false;
    session.timeline = timeline;
    return play(session).first;
}

::testing::AssertionResult isDelayedReference(const std::vector<float>& played, std::uint32_t latency,
                                              const std::vector<float>& reference) {
    for (std::size_t i = 0; i < played.size() && (i < latency || i - latency < reference.size()); ++i) {
        const float expected = i < latency ? 0.0f : reference[i - latency];
        if (played[i] != expected)
            return ::testing::AssertionFailure() << "frame " << i << ": " << played[i] << " instead of " << expected;
    }
    return ::testing::AssertionSuccess();
}

// The block and a peak's reach, in whole peaks.
std::uint32_t lookaheadFor(std::uint32_t maxFrames) {
    return (maxFrames + 31 + 31) / 32 * 32;
}

TEST(LookaheadTest, TheDuckedTrackIsTheReferenceDelayedByTheLatency) {
    std::vector<Session> sessions;
    for (const std::uint32_t maxFrames : {1u, 16u, 512u, 4096u, 32768u})
        for (const bool duckerFirst : {false, true})
            sessions.push_back({1, duckerFirst, false, maxFrames});
    sessions.push_back({1, true, false, 4096, true});
    sessions.push_back({1, true, true, 4096, true});
    sessions.push_back({1, true, true, 16});
    sessions.push_back({1, false, true, 512});
    sessions.push_back({3, true, false, 512});
    sessions.push_back({3, true, true, 4096, true});
    sessions.push_back({3, false, false, 32768});

    const std::vector<float> oneSender = reference(1, playsOn);
    const std::vector<float> threeSenders = reference(3, playsOn);
    for (const Session& session : sessions) {
        const auto [played, latency] = play(session);
        ASSERT_EQ(latency, lookaheadFor(session.maxFrames)) << describe(session);
        EXPECT_TRUE(isDelayedReference(played, latency, session.senders == 1 ? oneSender : threeSenders))
            << describe(session);
        EXPECT_EQ(play(session).first, played) << "again: " << describe(session);
    }
}

// A host that plays the kick's and the ducked tracks ahead by their latency,
// one as far as the other, lines the ducked track up with the reference.
TEST(LookaheadTest, AHostThatMakesUpForTheLatencyGetsTheReferenceOnTime) {
    const std::vector<Session> sessions{{.compensates = true},
                                        {.duckerFirst = true, .compensates = true},
                                        {.duckerFirst = true, .twoThreads = true, .compensates = true},
                                        {.senders = 3,
                                         .duckerFirst = true,
                                         .twoThreads = true,
                                         .maxFrames = 4096,
                                         .randomBlocks = true,
                                         .compensates = true}};
    const std::vector<float> oneSender = reference(1, playsOn);
    const std::vector<float> threeSenders = reference(3, playsOn);
    for (const Session& session : sessions) {
        const auto [played, latency] = play(session);
        const std::vector<float>& expected = session.senders == 1 ? oneSender : threeSenders;
        // The frames before the latency are the delay's silence: a host plays them before the song.
        const std::vector<float> heard(played.begin() + latency, played.end());
        const std::vector<float> due(expected.begin() + latency,
                                     expected.begin() +
                                         static_cast<std::ptrdiff_t>(std::min(played.size(), expected.size())));
        EXPECT_TRUE(isDelayedReference(heard, 0, due)) << describe(session);
    }
}

// Jumps at cycle starts, on whole peaks, as a host with 512-frame blocks makes them.
TEST(LookaheadTest, LoopsAndLocatesStayExactAndAStoppedTimelineReadsTheNewestPeaks) {
    constexpr std::int64_t loopEnd = 4 * 24064;
    const Timeline loops{
        "loops", [](std::uint64_t frame) { return std::pair(static_cast<std::int64_t>(frame) % loopEnd, true); }};
    const Timeline locates{"locates", [](std::uint64_t frame) {
                               const auto at = static_cast<std::int64_t>(frame);
                               return std::pair(at < 30720 ? at : at - 30720 + 480000, true);
                           }};
    // Stopped between kicks, far from any, then playing on from there.
    const Timeline pauses{"pauses", [](std::uint64_t frame) {
                              return std::pair(static_cast<std::int64_t>(frame), frame < 40960 || frame >= 56320);
                          }};
    const Timeline stopped{"stopped", [](std::uint64_t frame) { return std::pair(std::int64_t(frame), false); }};
    for (const Timeline& timeline : {loops, locates, pauses})
        for (const bool duckerFirst : {false, true}) {
            const Session session{1, duckerFirst, false, referenceBlock, false, true, timeline};
            const auto [played, latency] = play(session);
            EXPECT_TRUE(isDelayedReference(played, latency, reference(1, timeline))) << describe(session);
        }
    // Without a timeline the kick's track first is what makes it exact.
    const Session session{3, false, false, referenceBlock, false, true, stopped};
    const auto [played, latency] = play(session);
    EXPECT_TRUE(isDelayedReference(played, latency, reference(3, stopped))) << describe(session);
}

// The kick's sender in a process of its own, cycles ahead of the ducker:
// its positioned peaks reach the ducker as an in-process sender's do.
TEST(LookaheadTest, ASenderInAnotherProcessIsHeardAtItsPositions) {
    constexpr int blocks = 120;
    const auto duck = [](bool peer) {
        const pumotest::UniqueBus bus{"lookahead-peer"};
        Track ducker(false, true, referenceBlock, bass);
        std::optional<Track> sender;
        if (peer)
            EXPECT_EQ(testhost::runProgram(PUMO_BUS_PEER_PATH, {"send-ahead", bus.name(), std::to_string(blocks)}), 0);
        else
            sender.emplace(true, false, referenceBlock,
                           [](std::int64_t frame) { return pumotest::lateKicks(static_cast<std::uint64_t>(frame)); });
        for (std::int64_t start = 0; start < blocks * std::int64_t{referenceBlock}; start += referenceBlock) {
            if (sender)
                sender->play(referenceBlock, start, true);
            ducker.play(referenceBlock, start, true);
        }
        return ducker.played();
    };
    const std::vector<float> inProcess = duck(false);
    // 5 to 25 ms into the first dip, delayed: the bass (0.5) more than 6 dB down.
    const auto dip = inProcess.begin() + pumotest::offbeat + lookaheadFor(referenceBlock);
    EXPECT_LT(*std::max_element(dip + 240, dip + 1200), 0.25f);
    EXPECT_EQ(duck(true), inProcess);
}

TEST(LookaheadTest, ASenderAndADuckerOnALetterWithLookaheadReportTheSameLatency) {
    const pumotest::UniqueBus bus{"lookahead"};
    EXPECT_EQ(Track(false, true, 2048, bass).latency(), lookaheadFor(2048));
    EXPECT_EQ(Track(false, true, 65536, bass).latency(), lookaheadFor(32768));
    EXPECT_EQ(Track(false, false, 2048, bass).latency(), 0u);
    EXPECT_EQ(Track(true, true, 2048, bass).latency(), lookaheadFor(2048));
    EXPECT_EQ(Track(true, false, 2048, bass).latency(), 0u);
}

// A sender with Lookahead plays its input out a lookahead later, its peaks sent as they come in.
TEST(LookaheadTest, ASenderWithLookaheadDelaysItsAudioByItsLatency) {
    const pumotest::UniqueBus bus{"lookahead-sender"};
    Track sender(true, true, referenceBlock, bass);
    for (std::int64_t start = 0; start < 8 * std::int64_t{referenceBlock}; start += referenceBlock)
        sender.play(referenceBlock, start, true);
    const std::uint32_t latency = sender.latency();
    for (std::size_t i = 0; i < sender.played().size(); ++i)
        ASSERT_EQ(sender.played()[i], i < latency ? 0.0f : bass(static_cast<std::int64_t>(i - latency))) << i;
}

} // namespace

// A sender whose host gives it no timeline (stopped there, or live input)
// posts no positions: a ducker playing a timeline then takes its newest
// peaks, as without Lookahead, rather than hearing nothing.
TEST(LookaheadTest, ASenderWithoutATimelineStillDucksADuckerThatHasOne) {
    const pumotest::UniqueBus bus{"lookahead-untimed"};
    Track sender(true, false, referenceBlock, kickOf(0));
    Track ducker(false, true, referenceBlock, bass);
    for (std::int64_t songFrame = 0; songFrame < static_cast<std::int64_t>(songFrames); songFrame += referenceBlock) {
        sender.play(referenceBlock, songFrame, false);
        ducker.play(referenceBlock, songFrame, true);
    }
    const std::uint32_t latency = ducker.latency();
    ASSERT_EQ(latency, lookaheadFor(referenceBlock));
    float deepest = 0.0f;
    for (std::size_t i = latency; i < ducker.played().size(); ++i) {
        const float in = bass(static_cast<std::int64_t>(i - latency));
        if (std::abs(in) > 0.25f)
            deepest = std::max(deepest, 1.0f - std::abs(ducker.played()[i] / in));
    }
    // Depth's default is -12 dB: at least half of the level goes at a kick.
    EXPECT_GT(deepest, 0.5f);
}
