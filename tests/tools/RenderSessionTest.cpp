/*
 * Drives render sessions on the real plug-in module and checks settings, routing, the shared bus
 * and the handling of blocks. The module is loaded once and shared, while each test makes its own
 * session with the number of duck instances it needs. Most playback goes through renderWhole,
 * which feeds whole signals in and joins the blocks handed back into one input and one output. Two
 * tests call start and then playBlock themselves, to act between blocks or to pass a block that
 * does not fit.
 */
#include "tools/render/RenderSession.h"
#include "tools/render/ReductionMeasure.h"
#include "tools/render/ReductionPlot.h"

#include "RenderFixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using render::RenderSession;

// Loaded at the first call and kept until the process ends. If loading throws, the static stays
// uninitialised: the calling test fails with the loader's message and the next call tries again.
const tools::ClapModule& pumoModule() {
    static const tools::ClapModule module = [] {
        auto loaded = tools::ClapModule::load(PUMO_CLAP_PATH);
        if (!loaded.value) {
            throw std::runtime_error(loaded.error);
        }
        return std::move(*loaded.value);
    }();
    return module;
}

// Only the first frames of a block count. A signal of three blocks and 100 frames ends in a block
// of which just 100 are taken.
void append(render::StereoSignal& whole, const render::StereoSignal& block, std::size_t frames) {
    const auto count = static_cast<std::ptrdiff_t>(frames);
    whole.left.insert(whole.left.end(), block.left.begin(), block.left.begin() + count);
    whole.right.insert(whole.right.end(), block.right.begin(), block.right.begin() + count);
}

void append(render::SessionTracks& whole, const render::SessionTracks& block, std::size_t frames) {
    append(whole.send, block.send, frames);
    // Creates the tracks at the first block; afterwards the size already matches and what was
    // gathered stays.
    whole.ducks.resize(block.ducks.size());
    for (std::size_t track = 0; track < block.ducks.size(); ++track) {
        append(whole.ducks[track], block.ducks[track], frames);
    }
}

// What a session was given and played, block after block, gathered whole.
struct Played {
    // The blocks as the session played them, including the silence added after a short track, and
    // not the signals as the test made them.
    render::SessionTracks input;
    render::SessionTracks output;
};

Played renderWhole(RenderSession& session, const render::StereoSignal& kick,
                   const std::vector<render::StereoSignal>& tracks) {
    render::SignalSource kickSource(kick);
    std::vector<render::SignalSource> sources;
    // All sources are in place before the input is built over them, since a growing vector may
    // move its elements.
    for (const render::StereoSignal& track : tracks) {
        sources.emplace_back(track);
    }
    render::SessionInput input(kickSource, {sources.begin(), sources.end()});
    Played played;
    session.render(input, 48000,
                   [&played](const render::SessionTracks& in, const render::SessionTracks& out, std::size_t frames) {
                       append(played.input, in, frames);
                       append(played.output, out, frames);
                   });
    return played;
}

// The key must be one of paramKeys, since the entry found is used without a test for the end.
render::ParamSetting setting(std::string_view key, std::string text) {
    const auto* param = std::find_if(render::paramKeys.begin(), render::paramKeys.end(),
                                     [key](const render::ParamKey& candidate) { return candidate.key == key; });
    return {*param, std::move(text)};
}

struct TypedValue {
    std::string key;
    std::string typed;
    std::string shown; // how the plug-in shows the value it read
};

void PrintTo(const TypedValue& value, std::ostream* out) {
    *out << value.key << "=" << value.typed;
}

class DuckSetting : public ::testing::TestWithParam<TypedValue> {};

TEST_P(DuckSetting, IsReadByThePlugin) {
    RenderSession session(pumoModule(), 1);
    const std::array settings{setting(GetParam().key, GetParam().typed)};
    session.applyToDucks(settings);
    // One setting was applied, so the text holds that one alone and not the other parameters at
    // their defaults.
    EXPECT_EQ(session.duckSettingsText(), GetParam().key + " " + GetParam().shown);
}

// The typed and shown forms differ on purpose: "0.25s" comes back as 250 ms, a bare 300 for
// release counts as milliseconds, and words and letters are read in either case, so "b" is shown
// as "B".
INSTANTIATE_TEST_SUITE_P(
    Table, DuckSetting,
    ::testing::Values(TypedValue{"mode", "send", "Send"}, TypedValue{"depth", "-18", "-18.0 dB"},
                      TypedValue{"depth", "-18 dB", "-18.0 dB"}, TypedValue{"sensitivity", "30", "30 %"},
                      TypedValue{"release", "0.25s", "250 ms"}, TypedValue{"release", "300", "300 ms"},
                      TypedValue{"source", "sidechain", "Sidechain"}, TypedValue{"source", "b", "B"},
                      TypedValue{"send_to", "C", "C"}, TypedValue{"mute", "on", "On"}, TypedValue{"mix", "75%", "75 %"},
                      TypedValue{"delta", "off", "Off"}));

TEST(RenderSession, RefusesTextThePluginCannotRead) {
    RenderSession session(pumoModule(), 1);
    // The first setting is readable, so the error has to name the one that failed and not simply
    // the first.
    const std::array settings{setting("depth", "-6"), setting("release", "soon")};
    try {
        session.applyToDucks(settings);
        FAIL() << "accepted";
    } catch (const render::UsageError& error) {
        EXPECT_STREQ(error.what(), "cannot read \"soon\" as a value for release");
    }
}

// Linux shows POSIX shared memory as files in /dev/shm. Where that folder does not exist, namesIn
// gives an empty list.
std::vector<std::string> sharedMemoryNamed(const std::string& prefix) {
    std::vector<std::string> names = rendertest::namesIn("/dev/shm");
    std::erase_if(names, [&prefix](const std::string& name) { return !name.starts_with(prefix); });
    return names;
}

TEST(RenderSession, MeetsOnABusOfItsOwnAndRemovesIt) {
    // Stands for a bus name already set by the surroundings, which sessions must replace while
    // they live and put back afterwards.
    setenv("KIT_BUS", "a-daw-bus", 1);
    std::string firstName;
    {
        RenderSession first(pumoModule(), 1);
        // Created last, so the variable must hold this session's name while both live. Locals are
        // destroyed in reverse order, this one before the first.
        const RenderSession second(pumoModule(), 1);
        // Kept outside the block, because the name is needed once the session is gone.
        firstName = first.busName();
        EXPECT_TRUE(firstName.starts_with("pumo-render-"));
        EXPECT_NE(firstName, second.busName());
        EXPECT_EQ(std::getenv("KIT_BUS"), second.busName());
        const render::StereoSignal silence = render::StereoSignal::silence(render::blockFrames);
        // Plays one block, so that the clean-up is checked on a session that has been in use.
        renderWhole(first, silence, {silence});
    }
    EXPECT_STREQ(std::getenv("KIT_BUS"), "a-daw-bus");
    EXPECT_EQ(sharedMemoryNamed(firstName), std::vector<std::string>{});
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // name.
    unsetenv("KIT_BUS");
}

struct Routing {
    std::vector<std::pair<std::string, std::string>> settings;
    double peakDecibels; // 0: not ducked at all
};

void PrintTo(const Routing& routing, std::ostream* out) {
    if (routing.settings.empty()) {
        *out << "default";
    }
    const char* separator = "";
    for (const auto& [key, text] : routing.settings) {
        *out << std::exchange(separator, " ") << key << "=" << text;
    }
}

class DuckRouting : public ::testing::TestWithParam<Routing> {};

// Four kicks against a steady tone, through the whole session.
TEST_P(DuckRouting, DucksUnderTheKickWhereverItListens) {
    constexpr int rate = 48000;
    render::StereoSignal kick = render::StereoSignal::silence(rate);
    render::StereoSignal tone = render::StereoSignal::silence(rate);
    for (std::size_t frame = 0; frame < kick.frames(); ++frame) {
        // At 48000 frames a second the bursts start at frames 0, 12000, 24000 and 36000, the four
        // hits expected below.
        kick.left[frame] = kick.right[frame] = rendertest::pulses(static_cast<int>(frame), rate);
        tone.left[frame] = tone.right[frame] = static_cast<float>(0.2 * std::sin(0.02 * static_cast<double>(frame)));
    }
    RenderSession session(pumoModule(), 1);
    std::vector<render::ParamSetting> settings;
    for (const auto& [key, text] : GetParam().settings) {
        settings.push_back(setting(key, text));
    }
    session.applyToDucks(settings);
    const render::SessionTracks output = renderWhole(session, kick, {tone}).output;

    render::ReductionMeter meter(rate, render::plotColumns);
    // Measures the ducked track against the untouched tone, so the depth is the difference between
    // the two and not a level. finish() has to come before the summary is read.
    meter.add(tone, output.ducks.front(), tone.frames());
    meter.finish();
    const render::ReductionSummary summary = meter.summary();
    // The expected peak also selects the case: below 0 it must be met within 1 dB, while 0 asks
    // for no hits and allows half a decibel of deviation.
    if (GetParam().peakDecibels < 0.0) {
        EXPECT_EQ(summary.hits, 4);
        EXPECT_NEAR(summary.peakDecibels, GetParam().peakDecibels, 1.0);
    } else {
        EXPECT_EQ(summary.hits, 0);
        EXPECT_GT(summary.peakDecibels, -0.5);
    }
}

// The row without settings pins the default depth at -12 dB. The sidechain row expects the same
// peak, so the kick must reach the duck instance by that path as well as over the bus.
INSTANTIATE_TEST_SUITE_P(Table, DuckRouting,
                         ::testing::Values(Routing{{}, -12.0}, Routing{{{"depth", "-18"}}, -18.0},
                                           Routing{{{"source", "sidechain"}}, -12.0},
                                           Routing{{{"source", "B"}}, 0.0},    // nobody sends on B
                                           Routing{{{"mode", "send"}}, 0.0})); // a second sender, not ducked

// A ramp shows any block handed over at the wrong offset; the length is no multiple of a block.
TEST(RenderSession, RendersEveryTrackWholeAndPassesTheKickThrough) {
    // Three full blocks and 100 frames more, so the last block is only partly filled.
    constexpr std::size_t frames = 3 * render::blockFrames + 100;
    render::StereoSignal ramp = render::StereoSignal::silence(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        ramp.left[frame] = static_cast<float>(frame) / frames;
        // The opposite sign tells the channels apart, so swapping left and right would show.
        ramp.right[frame] = -ramp.left[frame];
    }
    RenderSession session(pumoModule(), 2);
    const render::SessionTracks output = renderWhole(session, ramp, {ramp, ramp}).output;
    // Exact equality: the kick must come through sample for sample.
    EXPECT_EQ(output.send.left, ramp.left);
    EXPECT_EQ(output.send.right, ramp.right);
    ASSERT_EQ(output.ducks.size(), 2u);
    // The tracks are ducked and no longer equal the ramp, so only their lengths are checked.
    EXPECT_EQ(output.ducks[0].frames(), frames);
    EXPECT_EQ(output.ducks[1].right.size(), frames);
}

// A player that starts the tracks over must not undo what the editor changed meanwhile.
TEST(RenderSession, BlocksPlayedFromTheStartAgainKeepTheDucksSettings) {
    RenderSession session(pumoModule(), 1);
    const std::array settings{setting("depth", "-18")};
    session.applyToDucks(settings);
    const render::SessionTracks input = render::SessionTracks::silence(1, render::blockFrames);
    render::SessionTracks output = input;
    session.start(48000);
    // Played before the change, so that the blocks after it are not the session's first.
    session.playBlock(input, render::blockFrames, output);

    const clap_plugin_t* duck = session.duckPlugin(0);
    const auto* params = static_cast<const clap_plugin_params_t*>(duck->get_extension(duck, CLAP_EXT_PARAMS));
    clap_event_param_value change{};
    change.header = {sizeof change, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    change.param_id = render::paramId("depth");
    // In CLAP, -1 is the wildcard: the change is meant for the parameter as a whole and not for
    // one note, port, channel or key.
    change.note_id = change.port_index = change.channel = change.key = -1;
    change.value = -30.0;
    // A list of exactly one event. CLAP takes plain function pointers, which only lambdas without
    // captures convert to, so the event travels through ctx; the index can be ignored because 0 is
    // the only one.
    const clap_input_events_t in{&change, [](const clap_input_events_t*) { return 1u; },
                                 [](const clap_input_events_t* list, std::uint32_t) {
                                     return &static_cast<const clap_event_param_value*>(list->ctx)->header;
                                 }};
    // Accepts whatever the plug-in reports and drops it; true means that the event was taken.
    const clap_output_events_t out{nullptr,
                                   [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    // Hands the change over outside of processing, as CLAP allows between blocks; flush must not
    // run at the same time as process.
    params->flush(duck, &in, &out);

    session.playBlock(input, render::blockFrames, output);
    session.playBlock(input, render::blockFrames, output);
    double depth = 0.0;
    ASSERT_TRUE(params->get_value(duck, render::paramId("depth"), &depth));
    // -30 has an exact binary form, so equality holds; falling back to the applied setting would
    // show as -18.
    EXPECT_EQ(depth, -30.0);
}

// Shorter tracks are padded as a DAW's session would play them: silence after their end.
TEST(RenderSession, TracksThatEndEarlyGoOnInSilenceUntilTheLongestEnds) {
    render::StereoSignal kick = render::StereoSignal::silence(1000);
    render::StereoSignal shortTone = render::StereoSignal::silence(600);
    std::fill(shortTone.left.begin(), shortTone.left.end(), 0.5f);
    std::fill(shortTone.right.begin(), shortTone.right.end(), -0.5f);
    RenderSession session(pumoModule(), 1);
    const Played played = renderWhole(session, kick, {shortTone});
    ASSERT_EQ(played.input.ducks.at(0).frames(), 1000u);
    EXPECT_EQ(played.output.send.frames(), 1000u);
    EXPECT_EQ(played.output.ducks.at(0).frames(), 1000u);
    // Frame 599 is the last of the tone and frame 600 the first of the padding. Both are checked
    // on the input side, since the output may be ducked.
    EXPECT_EQ(played.input.ducks[0].left[599], 0.5f);
    EXPECT_EQ(played.input.ducks[0].right[599], -0.5f);
    EXPECT_TRUE(std::all_of(played.input.ducks[0].left.begin() + 600, played.input.ducks[0].left.end(),
                            [](float sample) { return sample == 0.0f; }));
}

TEST(RenderSession, RefusesABlockWithoutATrackForEachDuckInstance) {
    RenderSession session(pumoModule(), 2);
    // Started first, so that the exception can be put down to the missing track.
    session.start(48000);
    const render::SessionTracks oneTrack = render::SessionTracks::silence(1, render::blockFrames);
    // Has both tracks, which leaves the input as the only thing that does not match the two
    // instances.
    render::SessionTracks output = render::SessionTracks::silence(2, render::blockFrames);
    EXPECT_THROW(session.playBlock(oneTrack, render::blockFrames, output), std::invalid_argument);
}

} // namespace
