// What a VST3 host sees of Pumo.vst3 before any audio: the factory and its
// class, the buses, the parameters and their texts (the same as through
// Pumo.clap), and the state, which is the CLAP state text byte for byte.
#include "products/pumo/tables/PumoParams.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/vst3_host/Vst3Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vst3test::Plugin;
using vst3test::pumo;

// The id that the earlier clap-wrapper build of Pumo.vst3 reported: projects saved with it must find this one.
constexpr v3_tuid earlierClassId = {0x04, 0x9D, 0x7E, 0x4E, 0x15, 0x06, 0x30, 0x58,
                                    0xAB, 0xF4, 0x07, 0x3B, 0x6A, 0x8D, 0xD7, 0x54};

// Asks the factory through its three interface versions in turn: the base one for the vendor
// record and class count, versions 2 and 3 for the class itself, whose id and name have to agree
// in both.
TEST(Vst3FactoryTest, DescribesTheClassFromTheDescriptor) {
    v3_plugin_factory** factory = pumo().factory();
    v3_factory_info info{};
    ASSERT_EQ(v3_cpp_obj(factory)->get_factory_info(factory, &info), V3_OK);
    EXPECT_STREQ(info.vendor, "Melvo");
    EXPECT_STREQ(info.url, "https://melvo.example/pumo");
    EXPECT_STREQ(info.email, "");
    ASSERT_EQ(v3_cpp_obj(factory)->num_classes(factory), 1);

    // The query hands out a reference of its own, which release() gives back once the record is
    // checked.
    auto** factory2 = pumo().factoryAs<v3_plugin_factory_2>(v3_plugin_factory_2_iid);
    ASSERT_NE(factory2, nullptr);
    v3_class_info_2 info2{};
    ASSERT_EQ(v3_cpp_obj(factory2)->get_class_info_2(factory2, 0, &info2), V3_OK);
    EXPECT_EQ(std::memcmp(info2.class_id, earlierClassId, sizeof earlierClassId), 0);
    EXPECT_STREQ(info2.category, "Audio Module Class");
    EXPECT_STREQ(info2.name, "Pumo");
    EXPECT_STREQ(info2.sub_categories, "Fx|Dynamics");
    EXPECT_STREQ(info2.vendor, "Melvo");
    EXPECT_STREQ(info2.version, PUMO_VERSION);
    EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
    vst3test::release(factory2);

    auto** factory3 = pumo().factoryAs<v3_plugin_factory_3>(v3_plugin_factory_3_iid);
    ASSERT_NE(factory3, nullptr);
    v3_class_info_3 info3{};
    ASSERT_EQ(v3_cpp_obj(factory3)->get_class_info_utf16(factory3, 0, &info3), V3_OK);
    EXPECT_EQ(std::memcmp(info3.class_id, earlierClassId, sizeof earlierClassId), 0);
    // Version 3 records hold their names as 16-bit units, so they are turned into UTF-8 before
    // they are compared.
    EXPECT_EQ(vst3test::utf8Of(info3.name), "Pumo");
    EXPECT_EQ(vst3test::utf8Of(info3.vendor), "Melvo");
    vst3test::release(factory3);
}

TEST(Vst3FactoryTest, MakesOnlyItsOwnClass) {
    v3_plugin_factory** factory = pumo().factory();
    v3_tuid other{};
    // Starts as a non-null pointer, so the null check below passes only if create_instance cleared
    // it.
    void* object = &other;
    EXPECT_NE(v3_cpp_obj(factory)->create_instance(factory, other, v3_component_iid, &object), V3_OK);
    EXPECT_EQ(object, nullptr);
}

// The sidechain is expected without the default-active flag, so it stays off until the host
// activates its bus. The counts are asserted first because the loop then asks for buses by index.
TEST(Vst3BusTest, MainStereoInAndOutAndAnInactiveStereoSidechain) {
    Plugin plugin;
    v3_component* component = plugin.component();
    ASSERT_EQ(component->get_bus_count(plugin.componentObject(), V3_AUDIO, V3_INPUT), 2);
    ASSERT_EQ(component->get_bus_count(plugin.componentObject(), V3_AUDIO, V3_OUTPUT), 1);
    EXPECT_EQ(component->get_bus_count(plugin.componentObject(), V3_EVENT, V3_INPUT), 0);
    struct Expected {
        std::int32_t direction, index;
        const char* name;
        std::int32_t type;
        std::uint32_t flags;
    };
    for (const Expected& bus :
         {Expected{V3_INPUT, 0, "Input", V3_MAIN, V3_DEFAULT_ACTIVE}, Expected{V3_INPUT, 1, "Sidechain", V3_AUX, 0},
          Expected{V3_OUTPUT, 0, "Output", V3_MAIN, V3_DEFAULT_ACTIVE}}) {
        SCOPED_TRACE(bus.name);
        v3_bus_info info{};
        ASSERT_EQ(component->get_bus_info(plugin.componentObject(), V3_AUDIO, bus.direction, bus.index, &info), V3_OK);
        EXPECT_EQ(vst3test::utf8Of(info.bus_name), bus.name);
        EXPECT_EQ(info.channel_count, 2);
        EXPECT_EQ(info.bus_type, bus.type);
        EXPECT_EQ(info.flags, bus.flags);
    }
    // The input buses have the indices 0 and 1, so 2 is the first one past the end and has to be
    // refused.
    v3_bus_info none{};
    EXPECT_NE(component->get_bus_info(plugin.componentObject(), V3_AUDIO, V3_INPUT, 2, &none), V3_OK);
}

TEST(Vst3BusTest, TakesStereoAnd32BitSamplesOnly) {
    Plugin plugin;
    v3_audio_processor* processor = plugin.processor();
    const v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;
    const v3_speaker_arrangement mono = V3_SPEAKER_M;
    const v3_speaker_arrangement surround = stereo | V3_SPEAKER_C | V3_SPEAKER_LFE | V3_SPEAKER_LS | V3_SPEAKER_RS;
    struct Case {
        const char* name;
        std::vector<v3_speaker_arrangement> in, out;
        v3_result expected;
    };
    // A host may leave the sidechain out of the input list, but an empty output list, or a bus
    // that is not stereo, is answered with V3_FALSE and not with some other error.
    const Case cases[] = {
        {"stereo with sidechain", {stereo, stereo}, {stereo}, V3_OK},
        {"stereo alone", {stereo}, {stereo}, V3_OK},
        {"mono main", {mono, stereo}, {stereo}, V3_FALSE},
        {"mono sidechain", {stereo, mono}, {stereo}, V3_FALSE},
        {"surround out", {stereo, stereo}, {surround}, V3_FALSE},
        {"no output", {stereo, stereo}, {}, V3_FALSE},
    };
    // Copied, because the table is const and the call takes pointers to arrangements it could
    // write to.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(processor->set_bus_arrangements(plugin.processorObject(), c.in.data(),
                                                  static_cast<std::int32_t>(c.in.size()), c.out.data(),
                                                  static_cast<std::int32_t>(c.out.size())),
                  c.expected);
    }
    // Read after the refused layouts, one of which had a mono sidechain: bus 1 still has to report
    // stereo. The zero start shows that the call wrote the value.
    v3_speaker_arrangement arrangement = 0;
    ASSERT_EQ(processor->get_bus_arrangement(plugin.processorObject(), V3_INPUT, 1, &arrangement), V3_OK);
    EXPECT_EQ(arrangement, stereo);
    EXPECT_EQ(processor->can_process_sample_size(plugin.processorObject(), V3_SAMPLE_32), V3_OK);
    EXPECT_NE(processor->can_process_sample_size(plugin.processorObject(), V3_SAMPLE_64), V3_OK);
    // This instance was never activated and its parameters are untouched. With Lookahead on, the
    // render test expects 544 samples instead.
    EXPECT_EQ(processor->get_latency_samples(plugin.processorObject()), 0u);
}

// Pairs the base fixture's CLAP side with a VST3 instance of the same plug-in, so a test can put
// the same question to both and compare the answers.
class Vst3ParamTest : public pumotest::ModuleTest {
protected:
    Plugin vst3;
};

TEST_F(Vst3ParamTest, EveryParameterOfTheTableWithItsTitleStepsFlagsAndDefault) {
    // Asserted first, since the loop uses positions in the table as VST3 parameter indices.
    ASSERT_EQ(vst3.controller()->get_parameter_count(vst3.controllerObject()),
              static_cast<std::int32_t>(qop::pumoParams.size()));
    for (std::size_t i = 0; i < qop::pumoParams.size(); ++i) {
        const kit::ParamInfo& record = qop::pumoParams[i];
        SCOPED_TRACE(std::string(record.name));
        const v3_param_info info = vst3.info(static_cast<std::int32_t>(i));
        EXPECT_EQ(info.param_id, record.id);
        EXPECT_EQ(vst3test::utf8Of(info.title), record.name);
        // VST3 counts the steps between values, not the values: a stepped range from 0 to 3 has 3
        // steps and 4 values. A continuous parameter reports 0.
        const int steps = record.isStepped() ? static_cast<int>(record.max - record.min) : 0;
        EXPECT_EQ(info.step_count, steps);
        EXPECT_EQ((info.flags & V3_PARAM_IS_LIST) != 0, record.unit == kit::ParamUnit::Choice);
        EXPECT_NE(info.flags & V3_PARAM_CAN_AUTOMATE, 0);
        // The info record carries the default normalised and the table holds it plain, so the
        // plug-in's own conversion is used to compare them. The next check shows that a new
        // instance starts at that default.
        EXPECT_DOUBLE_EQ(vst3.controller()->normalised_parameter_to_plain(vst3.controllerObject(), record.id,
                                                                          info.default_normalised_value),
                         record.defaultValue);
        EXPECT_DOUBLE_EQ(vst3.controller()->get_parameter_normalised(vst3.controllerObject(), record.id),
                         info.default_normalised_value);
    }
    // info() takes an index, so passing the id here relies on Depth standing in the table at the
    // position of its id.
    EXPECT_EQ(vst3test::utf8Of(vst3.info(qop::Depth).units), "dB");
}

// The texts a VST3 host shows are those of the CLAP form, for every step of the range.
TEST_F(Vst3ParamTest, ValueTextsAndParsingAreTheClapOnes) {
    // Twenty steps visit 21 points, both ends included: step 0 is 0.0, step 5 is 0.25 and step 20
    // is 1.0.
    constexpr int steps = 20;
    for (const kit::ParamInfo& record : qop::pumoParams) {
        SCOPED_TRACE(std::string(record.name));
        for (int step = 0; step <= steps; ++step) {
            const double normalised = static_cast<double>(step) / steps;
            const double plain =
                vst3.controller()->normalised_parameter_to_plain(vst3.controllerObject(), record.id, normalised);
            // Several normalised values can fall on one step of a stepped parameter, so the way
            // back gives that step's own position and not the value that went in. A continuous
            // parameter has to return to where it started.
            EXPECT_NEAR(vst3.controller()->plain_parameter_to_normalised(vst3.controllerObject(), record.id, plain),
                        record.isStepped() ? record.toNormalized(plain) : normalised, 1e-12);
            const std::string shown = vst3.text(record.id, normalised);
            // The two forms are asked in different units: VST3 takes the normalised value, CLAP
            // the plain one.
            EXPECT_EQ(shown, text(record.id, plain)) << normalised;
            auto typed = vst3test::utf16Of(shown);
            double parsed = -1;
            ASSERT_EQ(vst3.controller()->get_parameter_value_for_string(vst3.controllerObject(), record.id,
                                                                        typed.data(), &parsed),
                      V3_OK)
                << shown;
            // The texts are compared and not the numbers, because a shown text may be rounded:
            // what it parses to can differ slightly from the original value but has to show the
            // same text again.
            EXPECT_EQ(vst3.text(record.id, parsed), shown);
        }
    }
    // A word with no number in it has to be refused, not read as some value.
    auto nonsense = vst3test::utf16Of("loud");
    double parsed = -1;
    EXPECT_NE(vst3.controller()->get_parameter_value_for_string(vst3.controllerObject(), qop::Depth, nonsense.data(),
                                                                &parsed),
              V3_OK);
}

class Vst3StateTest : public pumotest::ModuleTest {
protected:
    // A CLAP instance's state text with every parameter away from its default.
    std::string clapText() {
        // Flushing hands the plug-in its parameter events without any audio. The maximum is chosen
        // because it is 1.0 normalised, which the byte-for-byte test checks for every parameter.
        for (const kit::ParamInfo& record : qop::pumoParams) {
            testhost::InputEvents events;
            events.paramValue(0, record.id, record.max);
            testhost::OutputEvents out;
            params()->flush(plugin.get(), events.clapEvents(), out.clapEvents());
        }
        return saved();
    }
};

TEST_F(Vst3StateTest, CarriesTheClapStateTextByteForByte) {
    const std::string text = clapText();
    // The stream hands over at most this many bytes per read, so the small sizes show that loading
    // goes on after a short read instead of taking the first piece for the whole text.
    for (const std::int32_t chunk : {vst3test::MemoryStream::unlimited, 7, 1}) {
        SCOPED_TRACE(chunk);
        Plugin vst3;
        ASSERT_EQ(vst3.setState(text, chunk), V3_OK);
        EXPECT_EQ(vst3.state(), text);
        for (const kit::ParamInfo& record : qop::pumoParams)
            EXPECT_DOUBLE_EQ(vst3.controller()->get_parameter_normalised(vst3.controllerObject(), record.id), 1.0)
                << record.name;
    }
    // And back: what the VST3 form saves loads into the CLAP form.
    Plugin vst3;
    ASSERT_EQ(vst3.setState(text), V3_OK);
    ASSERT_TRUE(load(vst3.state()));
    EXPECT_EQ(saved(), text);
}

TEST_F(Vst3StateTest, RefusesATextThatIsNoState) {
    Plugin vst3;
    // Kept to show that a refused load changes nothing, not even part of the state.
    const std::string before = vst3.state();
    EXPECT_NE(vst3.setState("not a state"), V3_OK);
    EXPECT_EQ(vst3.state(), before);
}

// A host may load the project before it gives the controller its handler, or never give one.
TEST_F(Vst3StateTest, TheHandlerMayComeAfterTheStateOrNever) {
    // The state of an untouched instance, which lives only for this line.
    const std::string defaults = Plugin().state();
    const std::string text = clapText();
    {
        // This instance gets no handler at all, from its load to its destruction.
        Plugin vst3;
        ASSERT_EQ(vst3.setState(text), V3_OK);
        EXPECT_EQ(vst3.state(), text);
    }
    // Declared before the plug-in so that it is destroyed after it: the plug-in holds a pointer to
    // the handler, and reference counts do not keep the handler alive.
    vst3test::ComponentHandler handler;
    Plugin vst3;
    ASSERT_EQ(vst3.setState(text), V3_OK);
    ASSERT_EQ(vst3.controller()->set_component_handler(vst3.controllerObject(), handler.handler()), V3_OK);
    // The load came before the handler, and setting the handler does not report it afterwards.
    EXPECT_TRUE(handler.restarts.empty());
    ASSERT_EQ(vst3.setState(defaults), V3_OK);
    // The load moves the parameters from their maxima back to the defaults, yet the host is told
    // once for the whole load, not once per parameter.
    ASSERT_EQ(handler.restarts.size(), 1u);
    EXPECT_EQ(handler.restarts[0], V3_RESTART_PARAM_VALUES_CHANGED);
    EXPECT_EQ(vst3.state(), defaults);
    // A null handler takes the old one away, and the load after it has to work without anyone to
    // tell.
    EXPECT_EQ(vst3.controller()->set_component_handler(vst3.controllerObject(), nullptr), V3_OK);
    EXPECT_EQ(vst3.setState(text), V3_OK);
}

// Values the host sets on the controller reach the plug-in; an echo of a
// value it holds leaves it exactly as it is.
TEST_F(Vst3StateTest, TheControllersValuesAreThePluginsValues) {
    Plugin vst3;
    auto* controller = vst3.controller();
    ASSERT_EQ(controller->set_parameter_normalised(vst3.controllerObject(), qop::Release, 0.25), V3_OK);
    EXPECT_DOUBLE_EQ(controller->get_parameter_normalised(vst3.controllerObject(), qop::Release), 0.25);
    // Carries the value over to the CLAP side, where it can be read in plain units and compared
    // with the table's own conversion of 0.25.
    ASSERT_TRUE(load(vst3.state()));
    EXPECT_DOUBLE_EQ(value(qop::Release), qop::pumoParams[qop::Release].fromNormalized(0.25));

    Plugin fresh;
    controller = fresh.controller();
    // Comparing the whole text catches even a last-digit change that a trip from plain to
    // normalised and back could leave in a value.
    const std::string restored = fresh.state();
    for (const kit::ParamInfo& record : qop::pumoParams)
        controller->set_parameter_normalised(fresh.controllerObject(), record.id,
                                             controller->get_parameter_normalised(fresh.controllerObject(), record.id));
    EXPECT_EQ(fresh.state(), restored);
}

} // namespace
