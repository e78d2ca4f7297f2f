// The bundle as lilv reads it: a control input per parameter as the table
// has it, the audio ports with an optional sidechain, the latency output,
// and the X11 editor with the features it needs.
#include "products/pumo/tables/PumoParams.h"
#include "tests/lv2/Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

namespace {

using lv2test::world;

// Reads the plug-in's description through lilv, without processing audio, and compares it with the
// parameter table and a fixed port layout. Ports are mostly found by index, so the tests together
// pin the order: audio first, then latency, the parameters from firstParamPort on, and the time
// port last. The small helpers turn lilv nodes into strings, so that a gap in the description
// shows as a failed comparison.
constexpr std::uint32_t firstParamPort = 7;
constexpr const char* isSideChain = LV2_CORE_PREFIX "isSideChain"; // the headers name no constant for it

bool hasProperty(const LilvPort* port, const char* uri) {
    return lilv_port_has_property(world().pumo(), port, world().uri(uri).get());
}

bool isA(const LilvPort* port, const char* uri) {
    return lilv_port_is_a(world().pumo(), port, world().uri(uri).get());
}

std::string text(const LilvNode* node) {
    return node ? lilv_node_as_string(node) : "";
}

std::string portName(const LilvPort* port) {
    LilvNode* name = lilv_port_get_name(world().pumo(), port);
    std::string value = text(name);
    lilv_node_free(name);
    return value;
}

std::string unitOf(const LilvPort* port) {
    LilvNodes* units = lilv_port_get_value(world().pumo(), port, world().uri(LV2_UNITS__unit).get());
    // The first node belongs to the collection, so its text has to be copied before the collection
    // is freed.
    const std::string unit = units ? text(lilv_nodes_get_first(units)) : "";
    lilv_nodes_free(units);
    return unit;
}

std::string expectedUnit(kit::ParamUnit unit) {
    switch (unit) {
    case kit::ParamUnit::Decibels:
        return LV2_UNITS__db;
    case kit::ParamUnit::Percent:
        return LV2_UNITS__pc;
    case kit::ParamUnit::Time:
        return LV2_UNITS__ms;
    // The same result as unitOf gives for a port without a unit, so the comparison also fails when
    // a toggle or a choice declares one.
    default:
        return "";
    }
}

TEST(Lv2Bundle, EachParameterIsAControlInputAsTheTableHasIt) {
    const LilvPlugin* plugin = world().pumo();
    // Seven ports come before the parameters and one after them. Ending the test on another count
    // keeps the indices below in range, as port i + 7 is taken for table entry i.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), firstParamPort + qop::pumoParams.size() + 1); // and the time port
    for (std::size_t i = 0; i < qop::pumoParams.size(); ++i) {
        const kit::ParamInfo& record = qop::pumoParams[i];
        SCOPED_TRACE(std::string(record.key));
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, firstParamPort + static_cast<std::uint32_t>(i));
        EXPECT_TRUE(isA(port, LV2_CORE__InputPort) && isA(port, LV2_CORE__ControlPort));
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), record.key);
        EXPECT_EQ(portName(port), record.name);
        LilvNode* defaultValue = nullptr;
        LilvNode* min = nullptr;
        LilvNode* max = nullptr;
        lilv_port_get_range(plugin, port, &defaultValue, &min, &max);
        // Control ports carry floats, so the table's value is narrowed before the exact
        // comparison: 0.1 held as a double would not equal the float read back.
        EXPECT_EQ(lilv_node_as_float(defaultValue), static_cast<float>(record.defaultValue));
        EXPECT_EQ(lilv_node_as_float(min), static_cast<float>(record.min));
        EXPECT_EQ(lilv_node_as_float(max), static_cast<float>(record.max));
        lilv_node_free(defaultValue);
        lilv_node_free(min);
        lilv_node_free(max);
        // The property is compared with a condition rather than just expected, so one too many
        // fails like a missing one.
        EXPECT_EQ(hasProperty(port, LV2_CORE__toggled), record.unit == kit::ParamUnit::Toggle);
        EXPECT_EQ(hasProperty(port, LV2_CORE__integer), record.unit == kit::ParamUnit::Choice);
        EXPECT_EQ(hasProperty(port, LV2_CORE__enumeration), record.unit == kit::ParamUnit::Choice);
        EXPECT_EQ(hasProperty(port, LV2_PORT_PROPS__logarithmic), record.logarithmic);
        EXPECT_EQ(unitOf(port), expectedUnit(record.unit));

        // Scale points come in no promised order, so each label is put at the index its value
        // names: a point of value 2 fills labels[2]. A missing point leaves its slot empty and
        // fails the comparison. With no choices the vector has no slots, and any point stops at
        // the bound check.
        std::vector<std::string> labels(record.choices.size());
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH(scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const auto value = static_cast<std::size_t>(lilv_node_as_float(lilv_scale_point_get_value(point)));
            ASSERT_LT(value, labels.size());
            labels[value] = text(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        EXPECT_EQ(labels, std::vector<std::string>(record.choices.begin(), record.choices.end()));
    }
}

TEST(Lv2Bundle, StereoInOptionalSidechainStereoOutAndALatencyOfNone) {
    const LilvPlugin* plugin = world().pumo();
    const char* names[] = {"Input L", "Input R", "Sidechain L", "Sidechain R", "Output L", "Output R"};
    for (std::uint32_t index = 0; index < 6; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        SCOPED_TRACE(names[index]);
        EXPECT_EQ(portName(port), names[index]);
        EXPECT_TRUE(isA(port, LV2_CORE__AudioPort));
        EXPECT_TRUE(isA(port, index < 4 ? LV2_CORE__InputPort : LV2_CORE__OutputPort));
        const bool sidechain = index == 2 || index == 3;
        EXPECT_EQ(hasProperty(port, isSideChain), sidechain);
        EXPECT_EQ(hasProperty(port, LV2_CORE__connectionOptional), sidechain);
    }
    ASSERT_TRUE(lilv_plugin_has_latency(plugin));
    // With audio on ports 0 to 5 and inputs from 7 to the end, as the other checks have it, the
    // output control port found here can only be port 6.
    const std::uint32_t latency = lilv_plugin_get_latency_port_index(plugin);
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, latency);
    EXPECT_TRUE(isA(port, LV2_CORE__OutputPort) && isA(port, LV2_CORE__ControlPort));
    EXPECT_TRUE(hasProperty(port, LV2_CORE__reportsLatency));

    LilvNode* stateInterface = lilv_new_uri(world().get(), "http://lv2plug.in/ns/ext/state#interface");
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, stateInterface));
    lilv_node_free(stateInterface);
}

// Last, so that the parameters keep their ports: the host's time positions.
TEST(Lv2Bundle, TheLastPortTakesTheHostsTimePositions) {
    const LilvPlugin* plugin = world().pumo();
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, lilv_plugin_get_num_ports(plugin) - 1);
    EXPECT_TRUE(isA(port, LV2_CORE__InputPort) && isA(port, LV2_ATOM__AtomPort));
    EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), "time");
    EXPECT_TRUE(lilv_port_supports_event(plugin, port, world().uri(LV2_TIME__Position).get()));
    EXPECT_TRUE(hasProperty(port, LV2_CORE__connectionOptional));
}

TEST(Lv2Bundle, OffersAnX11EditorInTheSameBinaryThatReachesItsInstance) {
    LilvUIs* uis = lilv_plugin_get_uis(world().pumo());
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    // Borrowed from uis, which is therefore freed only at the end of the test.
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_EQ(text(lilv_ui_get_uri(ui)), lv2test::pumoUiUri);
    EXPECT_TRUE(lilv_ui_is_a(ui, world().uri(LV2_UI__X11UI).get()));
    // The editor gets the plug-in object as a raw pointer through instance-access; one binary for
    // both means that they agree on its layout.
    EXPECT_EQ(text(lilv_ui_get_binary_uri(ui)), text(lilv_plugin_get_library_uri(world().pumo())));

    std::vector<std::string> required;
    std::vector<std::string> optional;
    // Finds every node that the predicate links to the editor and appends its text. The
    // description is a set without order, so the result is sorted, and the expected lists below
    // follow the full URIs: ext/instance-access comes before extensions/ui.
    const auto collect = [&](const char* predicate, std::vector<std::string>& into) {
        LilvNodes* features =
            lilv_world_find_nodes(world().get(), lilv_ui_get_uri(ui), world().uri(predicate).get(), nullptr);
        LILV_FOREACH(nodes, it, features)
        into.push_back(text(lilv_nodes_get(features, it)));
        lilv_nodes_free(features);
        std::sort(into.begin(), into.end());
    };
    collect(LV2_CORE__requiredFeature, required);
    collect(LV2_CORE__optionalFeature, optional);
    // A host must not load an editor whose required feature it lacks, so one extra entry here
    // would shut hosts out; the optional ones below do not.
    EXPECT_EQ(required, (std::vector<std::string>{"http://lv2plug.in/ns/ext/instance-access", LV2_UI__idleInterface,
                                                  LV2_UI__parent}));
    EXPECT_EQ(optional, (std::vector<std::string>{LV2_OPTIONS__options, LV2_URID__map, LV2_UI__noUserResize,
                                                  LV2_UI__resize, LV2_UI__touch}));
    std::vector<std::string> options;
    collect(LV2_OPTIONS__supportedOption, options);
    EXPECT_EQ(options, (std::vector<std::string>{LV2_UI__updateRate}));
    lilv_uis_free(uis);
}

} // namespace
