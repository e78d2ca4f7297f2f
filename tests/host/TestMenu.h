#pragma once

#include "kit/core/Clap.h"

#include <string>
#include <vector>

namespace testhost {

// One item a plug-in added; fields an item kind does not carry keep their defaults.
struct MenuEntry {
    clap_context_menu_item_kind_t kind = CLAP_CONTEXT_MENU_ITEM_ENTRY;
    std::string label; // the label, or the title of a title item
    bool enabled = true;
    bool checked = false;
    clap_id actionId = CLAP_INVALID_ID;
};

// The builder a host hands to the plug-in's context-menu populate; it supports
// every item kind and records the items in order.
class MenuRecorder {
public:
    MenuRecorder();
    MenuRecorder(const MenuRecorder&) = delete;
    MenuRecorder& operator=(const MenuRecorder&) = delete;

    std::vector<MenuEntry> items;

    const clap_context_menu_builder_t* clapBuilder() { return &builder_; }

private:
    bool add(clap_context_menu_item_kind_t kind, const void* data);

    clap_context_menu_builder_t builder_;
};

} // namespace testhost
