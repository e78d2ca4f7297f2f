// What a host sees of the module: entry, factory, descriptor, extensions,
// ports and parameters.
#include "tests/products/pumo/ModuleFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One block of hits on a quiet bed through an instance ducking on its own input; the left output.
std::vector<float> duckedOwnInput(testhost::TestPlugin& instance, std::uint32_t frames) {
    // Two stereo inputs and one stereo output, as the module publishes its ports. The signal goes
    // to port 0 alone, so a dip in the output has to come from the input listening to itself.
    testhost::ProcessBuffers buffers({2, 2}, {2}, frames);
    // Both channels carry the same hits: 256 frames hold four of them, at 0, 64, 128 and 192. 4096
    // is a multiple of 64 as well, so consecutive blocks keep the hits evenly spaced across their
    // joins.
    for (std::size_t channel = 0; channel < 2; ++channel)
        for (std::size_t i = 0; i < frames; ++i)
            buffers.input(0, channel)[i] = i % 64 == 0 ? 0.9f : 0.1f;
    testhost::InputEvents in;
    // The default of this parameter is 2, the letter A, which would leave the ducker deaf to the
    // buffers filled above.
    in.paramValue(0, 4, 1); // listens to its own input
    testhost::OutputEvents out;
    // The caller must have activated the instance for at least this many frames.
    testhost::process(instance, frames, buffers, in, out);
    const auto left = buffers.output(0, 0);
    // The samples are copied out because the buffers that hold them end with this function.
    return {left.begin(), left.end()};
}

using pumotest::ModuleTest;
using pumotest::pumoModule;

TEST_F(ModuleTest, EntryOffersOnePluginFactory) {
    const clap_plugin_entry& entry = pumoModule().entry();
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_EQ(entry.clap_version.minor, 2u);
    EXPECT_EQ(entry.clap_version.revision, 6u);
    EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    // Near misses in suffix, case and kind: a lookup that compared a prefix or ignored case would
    // hand one of these callers the wrong factory struct.
    for (const char* other : {"clap.plugin-factory-info-as-vst3/0", "clap.plugin-factory-info-as-vst3/1",
                              "CLAP.PLUGIN-FACTORY", "clap.preset-discovery-factory/2"})
        EXPECT_EQ(entry.get_factory(other), nullptr) << other;
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);
    EXPECT_TRUE(entry.init(""));
    entry.deinit(); // extra init/deinit pairs touch nothing
}

TEST_F(ModuleTest, DescriptorNamesTheProduct) {
    EXPECT_EQ(factory()->get_plugin_count(factory()), 1u);
    // Index 1 equals the count, so it is the first one past the end.
    EXPECT_EQ(factory()->get_plugin_descriptor(factory(), 1), nullptr);
    const clap_plugin_descriptor* d = factory()->get_plugin_descriptor(factory(), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 6u);
    EXPECT_STREQ(d->id, "io.qe4.pumo");
    EXPECT_STREQ(d->name, "Pumo");
    EXPECT_STREQ(d->vendor, "Melvo");
    EXPECT_STRNE(d->url, "");
    // Comparing with an empty string also fails on a null pointer, so these two fields must be
    // present though blank.
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, PUMO_VERSION);
    EXPECT_STREQ(d->description, "Ducks a track when the kick hits, or sends the kick");
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "audio-effect");
    EXPECT_STREQ(d->features[1], "compressor");
    EXPECT_STREQ(d->features[2], "stereo");
    // A host walks the list until a null pointer; without it the walk would run past the array.
    EXPECT_EQ(d->features[3], nullptr);
}

TEST_F(ModuleTest, CreatesOnlyTheExactId) {
    // Without a live instance here, the refusals below would also pass for a module that creates
    // nothing at all.
    ASSERT_TRUE(plugin);
    for (const char* id : {"IO.QE4.PUMO", "io.qe4.pumo ", "", "io.qe4"}) {
        testhost::TestPlugin other(pumoModule(), host, id);
        EXPECT_FALSE(other) << '"' << id << '"';
    }
    // A null id goes straight to the factory and must be refused before any string comparison
    // reads it.
    EXPECT_EQ(factory()->create_plugin(factory(), host.clapHost(), nullptr), nullptr);
}

TEST_F(ModuleTest, AnswersItsExtensionsOnly) {
    for (const char* id : {CLAP_EXT_LATENCY, CLAP_EXT_RENDER, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_AUDIO_PORTS})
        EXPECT_NE(plugin.ext<void>(id), nullptr) << id;
    // Note ports are a real CLAP extension this plug-in does not offer; the others differ from
    // offered ids by a space or by case, or are empty.
    for (const char* id : {CLAP_EXT_NOTE_PORTS, "clap.params ", "CLAP.STATE", ""})
        EXPECT_EQ(plugin.ext<void>(id), nullptr) << id;
    EXPECT_EQ(plugin.get()->get_extension(plugin.get(), nullptr), nullptr);

    const auto* render = plugin.ext<clap_plugin_render>(CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(plugin.get()));
    EXPECT_TRUE(render->set(plugin.get(), CLAP_RENDER_OFFLINE));
    EXPECT_EQ(plugin.ext<clap_plugin_latency>(CLAP_EXT_LATENCY)->get(plugin.get()), 0u);
}

// Some hosts restart the plug-in on every latency changed, and the restart
// activates again: a latency of 0 from the start is never a change.
TEST_F(ModuleTest, ActivateNeverReportsAnUnchangedLatency) {
    // The rate differs each time, so an activate that announced latency on a mere rate change
    // would be counted. The host's counter is read after the loop and covers all three rounds.
    for (const double rate : {44100.0, 96000.0, 48000.0}) {
        EXPECT_TRUE(plugin.activate(rate));
        plugin.deactivate();
    }
    EXPECT_EQ(host.latencyChanges, 0);
}

// Only a rate a host can mean activates: one that is no rate would turn every
// sample into NaN, an absurd one frame counts past any integer. A refused
// activate leaves the instance as it was.
TEST_F(ModuleTest, ActivateRefusesSampleRatesNoHostCanMean) {
    // 999 and 3.3e6 lie just outside the bounds of 1000 and 3.2e6 that the next test activates.
    // NaN compares false with both bounds, so a check that merely asks whether the rate is below
    // or above them would let it through.
    for (const double rate : {std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0, -0.0, -48000.0, 999.0, 3.3e6, 1e300})
        EXPECT_FALSE(plugin.activate(rate)) << rate;
    EXPECT_EQ(host.latencyChanges, 0);

    // The reference: an instance that has seen none of the refused rates. Both then get the same
    // activation and the same block, so anything a refusal left behind shows as a difference.
    testhost::TestPlugin fresh(pumoModule(), host, pumotest::pumoId);
    std::vector<std::vector<float>> rendered;
    for (testhost::TestPlugin* instance : {&plugin, &fresh}) {
        ASSERT_TRUE(instance->activate());
        rendered.push_back(duckedOwnInput(*instance, 256));
    }
    // Checked before the comparison because NaN is unequal even to itself: two renderings full of
    // NaN would fail there without showing the cause.
    EXPECT_TRUE(std::all_of(rendered[0].begin(), rendered[0].end(), [](float s) { return std::isfinite(s); }));
    EXPECT_EQ(rendered[0], rendered[1]);
}

// The bounds themselves activate, and a second of audio at either ducks.
TEST_F(ModuleTest, ActivateTakesTheLowestAndHighestRates) {
    for (const double rate : {1000.0, 3.2e6}) {
        SCOPED_TRACE(rate);
        // The largest block is set to 4096 frames, the size each call below renders.
        ASSERT_TRUE(plugin.activate(rate, 1, 4096));
        std::vector<float> out;
        // Rounds up to whole blocks: at 1000 Hz one block already covers the second, at 3.2 MHz it
        // takes 782. The instance stays active throughout, so its state runs on from block to
        // block.
        for (double done = 0; done < rate; done += 4096) {
            const std::vector<float> block = duckedOwnInput(plugin, 4096);
            out.insert(out.end(), block.begin(), block.end());
        }
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
        // The quietest input sample is 0.1, so unducked output would not fall below it. Anything
        // under 0.09 means a gain reduction of more than 10 percent.
        EXPECT_LT(*std::min_element(out.begin(), out.end()), 0.1f * 0.9f); // the hits pulled the level down
        plugin.deactivate();
    }
}

TEST_F(ModuleTest, AudioPortsAreInputSidechainAndOutput) {
    const auto* ports = plugin.ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    EXPECT_EQ(ports->count(plugin.get(), true), 2u);
    EXPECT_EQ(ports->count(plugin.get(), false), 1u);
    struct Expected {
        std::uint32_t index;
        bool input;
        const char* name;
        std::uint32_t flags;
        clap_id pair;
    };
    // Input and Output name each other's id 0 as in-place pair, so a host may pass one buffer for
    // both. The sidechain has no partner.
    for (const Expected& e :
         {Expected{0, true, "Input", CLAP_AUDIO_PORT_IS_MAIN, 0}, Expected{1, true, "Sidechain", 0, CLAP_INVALID_ID},
          Expected{0, false, "Output", CLAP_AUDIO_PORT_IS_MAIN, 0}}) {
        clap_audio_port_info info{};
        ASSERT_TRUE(ports->get(plugin.get(), e.index, e.input, &info));
        EXPECT_EQ(info.id, e.index);
        EXPECT_STREQ(info.name, e.name);
        EXPECT_EQ(info.flags, e.flags);
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(info.in_place_pair, e.pair);
    }
    clap_audio_port_info untouched{};
    // A marker value: a refused query must leave the host's struct as it was.
    untouched.id = 77;
    EXPECT_FALSE(ports->get(plugin.get(), 2, true, &untouched));
    EXPECT_FALSE(ports->get(plugin.get(), 1, false, &untouched));
    EXPECT_EQ(untouched.id, 77u);
    EXPECT_FALSE(ports->get(plugin.get(), 0, true, nullptr));
}

// What a host should read for one parameter, with the text its default value is shown as.
struct ParamRow {
    clap_id id;
    const char* name;
    double min, max, def;
    bool stepped, isEnum;
    const char* defaultText;
};

// Rows stand in index order, and each id equals its index. The ids are what events address, and
// the same letter has different values in two rows: A is 2 in Listen To but 0 in Send To.
const ParamRow pumoRows[] = {
    {0, "Mode", 0, 1, 0, true, true, "Duck"},
    {1, "Depth", -36, 0, -12, false, false, "-12.0 dB"},
    {2, "Sensitivity", 0, 100, 50, false, false, "50 %"},
    {3, "Release", 10, 1000, 150, false, false, "150 ms"},
    {4, "Listen To", 0, 5, 2, true, true, "A"},
    {5, "Send To", 0, 3, 0, true, true, "A"},
    {6, "Mute", 0, 1, 0, true, false, "Off"},
    {7, "Mix", 0, 100, 100, false, false, "100 %"},
    {8, "Delta", 0, 1, 0, true, false, "Off"},
    {9, "Lookahead", 0, 1, 1, true, false, "On"},
};

TEST_F(ModuleTest, PublishesTheTenParameters) {
    ASSERT_EQ(params()->count(plugin.get()), 10u);
    for (std::uint32_t index = 0; index < 10; ++index) {
        const ParamRow& row = pumoRows[index];
        clap_param_info info{};
        ASSERT_TRUE(params()->get_info(plugin.get(), index, &info));
        EXPECT_EQ(info.id, row.id);
        EXPECT_STREQ(info.name, row.name);
        EXPECT_STREQ(info.module, "");
        // With no cookie to hand back, a host's events identify the parameter by id alone.
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_EQ(info.min_value, row.min);
        EXPECT_EQ(info.max_value, row.max);
        EXPECT_EQ(info.default_value, row.def);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE) << row.name;
        EXPECT_FALSE(info.flags & CLAP_PARAM_IS_HIDDEN) << row.name;
        // The masked flag is turned into a bool first, since the raw bit would not equal true.
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, row.stepped) << row.name;
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_ENUM) != 0, row.isEnum) << row.name;
        // An instance no event has touched holds the published defaults.
        EXPECT_EQ(value(row.id), row.def);
        EXPECT_EQ(text(row.id, row.def), row.defaultText);
    }
    clap_param_info info{};
    EXPECT_FALSE(params()->get_info(plugin.get(), 10, &info));
}

TEST_F(ModuleTest, ValueTextsBothWays) {
    // The unit is chosen after rounding: 999.6 ms rounds to 1000 and so reads as seconds, not as
    // 1000 ms.
    EXPECT_EQ(text(3, 999.6), "1.00 s");
    EXPECT_EQ(text(4, 0), "Sidechain");
    // Out-of-range values are clamped before they are written: 40 becomes the maximum of 0 dB.
    EXPECT_EQ(text(1, 40), "0.0 dB");
    struct Typed {
        clap_id id;
        const char* text;
        double value;
    };
    // Typed text may vary in case and spacing, and numbers are clamped to the range: 1.5 s is 1500
    // ms and ends at 1000, and 9 for Listen To ends at 5.
    for (const Typed& t :
         {Typed{3, "1.5 s", 1000}, Typed{3, "300ms", 300}, Typed{4, "side chain", 0}, Typed{5, "c", 2},
          Typed{6, " On ", 1}, Typed{1, "-6db", -6}, Typed{7, "75 %", 75}, Typed{0, "send", 1}, Typed{4, "9", 5}}) {
        // No row expects -99, so a call that answers true without writing a value is caught.
        double v = -99;
        EXPECT_TRUE(params()->text_to_value(plugin.get(), t.id, t.text, &v)) << t.text;
        EXPECT_EQ(v, t.value) << t.text;
    }
}

TEST_F(ModuleTest, BadParameterCallsAnswerFalse) {
    // This value and the text below are markers: a refused call must write neither, which the
    // later checks on both confirm.
    double v = 5;
    char buffer[8] = "keep";
    EXPECT_FALSE(params()->get_value(plugin.get(), 42, &v));
    EXPECT_FALSE(params()->get_value(plugin.get(), 1, nullptr));
    EXPECT_FALSE(params()->value_to_text(plugin.get(), 42, 0, buffer, sizeof buffer));
    // With a capacity of 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_FALSE(params()->value_to_text(plugin.get(), 1, 0, buffer, 0));
    EXPECT_FALSE(params()->value_to_text(plugin.get(), 1, 0, nullptr, 8));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_FALSE(params()->text_to_value(plugin.get(), 42, "1", &v));
    EXPECT_FALSE(params()->text_to_value(plugin.get(), 6, "yes", &v));
    // Common number parsers accept this word, so the refusal has to be explicit; otherwise NaN
    // could become a parameter value.
    EXPECT_FALSE(params()->text_to_value(plugin.get(), 1, "nan", &v));
    EXPECT_FALSE(params()->text_to_value(plugin.get(), 1, nullptr, &v));
    EXPECT_FALSE(params()->text_to_value(plugin.get(), 1, "-3", nullptr));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(params()->get_info(plugin.get(), 0, nullptr));
    for (clap_id id = 0; id < 9; ++id)
        EXPECT_FALSE(params()->value_to_text(plugin.get(), id, std::nan(""), buffer, sizeof buffer)) << id;
    EXPECT_STREQ(buffer, "keep");
}

TEST_F(ModuleTest, ValueTextIsCutToTheBuffer) {
    char buffer[4];
    // The full text is -12.0 dB; four bytes hold three characters and the terminator, and a cut
    // text still counts as success.
    ASSERT_TRUE(params()->value_to_text(plugin.get(), 1, -12, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "-12");
}

TEST_F(ModuleTest, HostParameterEventsClampAndRefuseNonNumbers) {
    testhost::InputEvents in;
    testhost::OutputEvents out;
    // Four events, four outcomes: -100 is clamped to -36, 0.5 on the stepped Mute becomes 1, NaN
    // is dropped and leaves Release at 150, and the unknown id 99 is ignored without harm to the
    // rest.
    in.paramValue(0, 1, -100).paramValue(0, 6, 0.5).paramValue(0, 3, std::nan("")).paramValue(0, 99, 1);
    params()->flush(plugin.get(), in.clapEvents(), out.clapEvents());
    EXPECT_EQ(value(1), -36);
    EXPECT_EQ(value(6), 1);
    EXPECT_EQ(value(3), 150);
}

// A host may under-report an event's size, or send events of a space of its
// own: neither is read as a core event, in process or in flush; the
// well-formed event before it still counts.
TEST_F(ModuleTest, EventsShorterThanTheirTypeOrOfAnotherSpaceAreSkipped) {
    ASSERT_TRUE(plugin.activate());
    struct Case {
        const char* name;
        std::uint32_t size;
        std::uint16_t space;
    };
    // Each case breaks one thing: the first two have the right space but too small a size, the
    // last a full size but a foreign space.
    const Case cases[] = {
        {"header only", sizeof(clap_event_header_t), CLAP_CORE_EVENT_SPACE_ID},
        {"one byte short", sizeof(clap_event_param_value_t) - 1, CLAP_CORE_EVENT_SPACE_ID},
        {"another space", sizeof(clap_event_param_value_t), 1},
    };
    for (const Case& c : cases) {
        for (const bool flushed : {false, true}) {
            // The whole event is there to read; only its header tells what may be.
            const clap_event_param_value_t depth{
                {c.size, 0, c.space, CLAP_EVENT_PARAM_VALUE, 0}, 1, nullptr, -1, -1, -1, -1, -30};
            testhost::InputEvents in;
            // The order matters: the malformed event comes last, so if it were read its -30 would
            // replace the -6. The default is -12, so the -6 also shows in the first round that the
            // good event was applied.
            in.paramValue(0, 1, -6).push(depth.header, sizeof depth);
            testhost::OutputEvents out;
            testhost::ProcessBuffers buffers({2, 2}, {2}, 64);
            if (flushed)
                params()->flush(plugin.get(), in.clapEvents(), out.clapEvents());
            else
                testhost::process(plugin, 64, buffers, in, out);
            EXPECT_EQ(value(1), -6) << c.name << (flushed ? " (flush)" : " (process)");
        }
    }
}

} // namespace
