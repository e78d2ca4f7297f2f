// Editor-side operations: what the host sees of gestures, values and menus.
#include "tests/host/TestHost.h"
#include "tests/kit/plugin/RecordingPlugin.h"

#include <gtest/gtest.h>

namespace {

using kit::MenuItemKind;
using kittest::RecordingPlugin;
using testhost::InputEvents;
using testhost::OutputEvents;

// Drives a plug-in's editor-side calls against a test host and checks what crosses the CLAP
// boundary. An edit changes the parameter at once, queues an event and asks the host for a flush;
// the event reaches out when flush() runs, which also applies the host's values from in. The menu
// tests have the host add items through a builder during paramMenu, then run the resulting actions
// after it has returned.
class PluginEditTest : public ::testing::Test {
protected:
    void flush() {
        // Goes through the plug-in's CLAP extension, as a host would, so the real entry point is
        // under test.
        const auto* params = plugin.clapPlugin()->get_extension(plugin.clapPlugin(), CLAP_EXT_PARAMS);
        static_cast<const clap_plugin_params*>(params)->flush(plugin.clapPlugin(), in.clapEvents(), out.clapEvents());
    }

    // Must stay ahead of plugin, which is constructed with this host's pointer and destroyed
    // before it.
    testhost::TestHost host;
    RecordingPlugin plugin{host.clapHost()};
    InputEvents in;
    OutputEvents out;
};

TEST_F(PluginEditTest, GestureReachesTheHostInOrder) {
    plugin.beginEdit(2);
    plugin.setParam(2, 30);
    plugin.setParam(2, 140); // clamped before it is sent
    plugin.endEdit(2);
    // One request for each queued event: begin, two values, end.
    EXPECT_EQ(host.flushRequests, 4);
    flush();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out.at(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.at(0).size, sizeof(clap_event_param_gesture));
    // Index 2 is the second value: begin is 0 and the 30 is 1. The 140 arrives as 100, the top of
    // the range.
    const auto& value = out.as<clap_event_param_value>(2);
    EXPECT_EQ(value.header.size, sizeof(clap_event_param_value));
    EXPECT_EQ(value.header.time, 0u);
    EXPECT_EQ(value.param_id, 2u);
    EXPECT_EQ(value.value, 100);
    // In CLAP, -1 is the wildcard: the value is for the whole parameter, not for one note, port,
    // channel or key.
    EXPECT_EQ(value.note_id, -1);
    EXPECT_EQ(value.port_index, -1);
    EXPECT_EQ(value.channel, -1);
    EXPECT_EQ(value.key, -1);
    EXPECT_EQ(out.as<clap_event_param_gesture>(3).header.type, CLAP_EVENT_PARAM_GESTURE_END);
    // A second flush must find the queue empty, so no event is sent twice.
    out.clear();
    flush();
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(PluginEditTest, FullRingDropsTheRestButKeepsTheValue) {
    plugin.beginEdit(2);
    for (int i = 1; i <= 600; ++i)
        plugin.setParam(2, i / 6.0);
    plugin.endEdit(2);
    flush();
    // 602 events are queued and 511 fit: the begin and the values for i = 1 to 510. The last one
    // delivered is therefore 510 / 6 = 85, and the end of the gesture is dropped with the later
    // values.
    ASSERT_EQ(out.size(), 511u);
    EXPECT_EQ(out.at(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.as<clap_event_param_value>(510).value, 510 / 6.0);
    // The parameter itself doesn't depend on the ring: it holds the last value set, 600 / 6 = 100.
    EXPECT_EQ(plugin.params().get(2), 100.0);
    EXPECT_EQ(host.flushRequests, 602);
}

TEST_F(PluginEditTest, SteppedParametersMakeTheHostRescanTexts) {
    plugin.setParam(1, 2);
    plugin.setParam(2, 10);
    plugin.setParam(99, 1);
    // Only parameter 1 is stepped; 2 is continuous and 99 is unknown, so neither adds a rescan.
    ASSERT_EQ(host.paramRescans.size(), 1u);
    EXPECT_EQ(host.paramRescans[0], CLAP_PARAM_RESCAN_TEXT);
}

TEST_F(PluginEditTest, FlushAppliesHostValuesAndIgnoresUnknownIds) {
    // The second argument is the parameter id. 42 is unknown and skipped without stopping the 0.6
    // after it, which parameter 7 rounds to its step 1.
    in.paramValue(0, 0, -30).paramValue(0, 42, 1).paramValue(0, 7, 0.6);
    flush();
    EXPECT_EQ(plugin.params().get(0), -30);
    EXPECT_EQ(plugin.params().get(7), 1);
}

TEST_F(PluginEditTest, TextSetsTheValueInOneGesture) {
    // Matching ignores case and outer spaces, and the text stands for step 2.
    EXPECT_TRUE(plugin.setParamFromText(1, " side CHAIN "));
    EXPECT_EQ(plugin.params().get(1), 2);
    EXPECT_FALSE(plugin.setParamFromText(0, "loud"));
    EXPECT_FALSE(plugin.setParamFromText(5, "1"));
    flush();
    // The two refused texts queue nothing, not even an empty gesture.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.as<clap_event_param_value>(1).value, 2);
    EXPECT_EQ(out.at(2).type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(PluginEditTest, ZoomIsKeptInRange) {
    for (const auto& [asked, stored] : {std::pair{10.0, 3.0}, {0.1, 0.5}, {1.5, 1.5}}) {
        plugin.setZoom(asked);
        EXPECT_EQ(plugin.zoom(), stored);
    }
}

// The item lives only for this call, so the builder has to take what it needs before add_item
// returns.
void addTitle(const clap_context_menu_builder* builder, const char* title) {
    const clap_context_menu_item_title item{title, true};
    builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_TITLE, &item);
}

void addEntry(const clap_context_menu_builder* builder, const char* label, clap_id action) {
    const clap_context_menu_entry item{label, true, action};
    builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_ENTRY, &item);
}

TEST_F(PluginEditTest, MenuStartsWithResetToTheDefault) {
    // With both menu extensions off, only the plug-in's own entry is left.
    host.offers.contextMenu = false;
    host.offers.contextMenuCompat = false;
    const kit::MenuItems gain = plugin.paramMenu(0);
    ASSERT_EQ(gain.size(), 1u);
    EXPECT_EQ(gain[0].label, "Reset to -12.0 dB");
    EXPECT_EQ(plugin.paramMenu(1).at(0).label, "Reset to Sine");
    EXPECT_TRUE(plugin.paramMenu(3).empty());

    plugin.setParam(0, -3);
    flush();
    // Drops the event of the -3, so that the three counted below are the reset's own begin, value
    // and end.
    out.clear();
    gain[0].action();
    EXPECT_EQ(plugin.params().get(0), -12);
    flush();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.as<clap_event_param_value>(1).value, -12);
}

TEST_F(PluginEditTest, MenuTakesTheHostsItemsAndActions) {
    host.offers.contextMenu = false; // only the draft id: still used
    host.populateMenu = [](const clap_context_menu_target* target, const clap_context_menu_builder* builder) {
        EXPECT_EQ(target->kind, static_cast<std::uint32_t>(CLAP_CONTEXT_MENU_TARGET_KIND_PARAM));
        EXPECT_EQ(target->id, 2u);
        EXPECT_TRUE(builder->supports(builder, CLAP_CONTEXT_MENU_ITEM_TITLE));
        EXPECT_FALSE(builder->supports(builder, 6));
        addTitle(builder, "Automation");
        addEntry(builder, "Show lane", 11);
        addEntry(builder, "Clear", 12);
        const clap_context_menu_submenu submenu{"More", true};
        builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &submenu);
        const clap_context_menu_check_entry check{"Latch", true, true, 13};
        builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY, &check);
        builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, nullptr);
        // The submenu is already closed, so this must not disturb the menu's top level.
        builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, nullptr); // unbalanced: ignored
        EXPECT_FALSE(builder->add_item(builder, 9, nullptr));
        return true;
    };
    const kit::MenuItems menu = plugin.paramMenu(2);
    // Reset, separator, title, two entries and the submenu; the check entry counts among the
    // submenu's children.
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[1].kind, MenuItemKind::Separator);
    EXPECT_EQ(menu[2].kind, MenuItemKind::Section);
    // A title becomes a section that can't be chosen, though the host passed it as enabled.
    EXPECT_FALSE(menu[2].enabled);
    EXPECT_EQ(menu[3].label, "Show lane");
    EXPECT_EQ(menu[5].kind, MenuItemKind::Submenu);
    ASSERT_EQ(menu[5].children.size(), 1u);
    EXPECT_EQ(menu[5].children[0].kind, MenuItemKind::Check);
    EXPECT_TRUE(menu[5].children[0].checked);

    menu[5].children[0].action();
    menu[4].action();
    ASSERT_EQ(host.menuActions.size(), 2u);
    // The action goes back to the host with the target the menu was made for, parameter 2, and the
    // id of the host's item.
    EXPECT_EQ(host.menuActions[0], (testhost::TestHost::MenuAction{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, 2, 13}));
    EXPECT_EQ(host.menuActions[1].actionId, 12u);
}

TEST_F(PluginEditTest, MenuWithoutHostItemsHasNoSeparator) {
    host.populateMenu = [](const clap_context_menu_target*, const clap_context_menu_builder*) { return true; };
    EXPECT_EQ(plugin.paramMenu(0).size(), 1u);
    // When the host reports failure, the items it had already added are discarded too.
    host.populateMenu = [](const clap_context_menu_target*, const clap_context_menu_builder* builder) {
        addEntry(builder, "Ignored", 1);
        return false;
    };
    EXPECT_EQ(plugin.paramMenu(0).size(), 1u);
}

} // namespace
