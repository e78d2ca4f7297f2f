// The host's items of a parameter's menu, through the VST3 adapter: they come
// from the context menu the host's component handler makes, in its order and
// groups, and choosing one runs the host's target with the item's tag.
#include "kit/vst3/Instance.h"
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/vst3_host/Vst3Host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kit::MenuItemKind;

// Asks the plug-in for a parameter's menu with a host handler attached and without one, and checks
// how the host's entries are merged in. A test hands the handler to the controller, then calls
// paramMenu on the plug-in itself; the handler's records show which parameter was asked for and
// which tags were run.
std::unique_ptr<kit::Plugin> makePumo(const clap_host* host, const clap_plugin_descriptor* descriptor) {
    return std::make_unique<qop::Pumo>(host, descriptor);
}

const kit::vst3::PluginType pumoType{qop::pumoDescriptor, makePumo};

class Vst3ContextMenuTest : public ::testing::Test {
protected:
    Vst3ContextMenuTest() {
        void* object = nullptr;
        instance->query(v3_edit_controller_iid, &object);
        controller = static_cast<v3_edit_controller**>(object);
    }
    ~Vst3ContextMenuTest() override {
        vst3test::release(controller);
        instance->unref();
    }

    void giveHandler() { v3_cpp_obj(controller)->set_component_handler(controller, handler.handler()); }

    vst3test::ComponentHandler handler;
    kit::vst3::Instance* instance = new kit::vst3::Instance(pumoType);
    v3_edit_controller** controller = nullptr;
};

TEST_F(Vst3ContextMenuTest, TheHostsItemsFollowThePluginsOwn) {
    // Each entry is label, tag, flags. The six come out as four: Automate, a separator, Modes with
    // Latch inside it, and Locked, since the group's start and end fold into one submenu. With the
    // plug-in's reset item and the separator before the host's part, that makes the size of 6
    // below.
    handler.menu = {{"Automate", 7, 0},
                    {"", 0, V3_CONTEXT_MENU_IS_SEPARATOR},
                    {"Modes", 0, V3_CONTEXT_MENU_IS_GROUP_START},
                    {"Latch", 9, V3_CONTEXT_MENU_IS_CHECKED},
                    {"", 0, V3_CONTEXT_MENU_IS_GROUP_END},
                    {"Locked", 3, V3_CONTEXT_MENU_IS_DISABLED}};
    giveHandler();
    const kit::MenuItems menu = instance->plugin().paramMenu(qop::Depth);
    ASSERT_EQ(menu.size(), 6u);
    // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the label open.
    EXPECT_EQ(menu[0].label.rfind("Reset to", 0), 0u);
    EXPECT_EQ(menu[1].kind, MenuItemKind::Separator);
    EXPECT_EQ(menu[2].label, "Automate");
    EXPECT_EQ(menu[3].kind, MenuItemKind::Separator);
    ASSERT_EQ(menu[4].kind, MenuItemKind::Submenu);
    EXPECT_EQ(menu[4].label, "Modes");
    ASSERT_EQ(menu[4].children.size(), 1u);
    EXPECT_EQ(menu[4].children[0].kind, MenuItemKind::Check);
    EXPECT_TRUE(menu[4].children[0].checked);
    EXPECT_EQ(menu[5].label, "Locked");
    EXPECT_FALSE(menu[5].enabled);
    EXPECT_EQ(handler.menuRequests, std::vector<v3_param_id>{qop::Depth});

    // Latch runs before Automate, against the menu's order, so 9 then 7 shows that each action
    // carries its own item's tag and still works after paramMenu has returned.
    menu[4].children[0].action();
    menu[2].action();
    EXPECT_EQ(handler.executed, (std::vector<std::int32_t>{9, 7}));
}

TEST_F(Vst3ContextMenuTest, WithoutTheHostsMenuThePluginsOwnItemsAlone) {
    EXPECT_EQ(instance->plugin().paramMenu(qop::Depth).size(), 1u); // no handler
    giveHandler();                                                  // one without IComponentHandler3
    EXPECT_EQ(instance->plugin().paramMenu(qop::Depth).size(), 1u);
}

} // namespace
