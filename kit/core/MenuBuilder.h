#pragma once

#include "kit/core/Clap.h"
#include "kit/core/MenuItem.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

// Collects the items a host adds to a parameter's menu during populate.
class MenuBuilder {
public:
    MenuBuilder(const clap_host* host, const clap_host_context_menu* hostMenu, std::uint32_t paramId);
    MenuBuilder(const MenuBuilder&) = delete;
    MenuBuilder& operator=(const MenuBuilder&) = delete;

    const clap_context_menu_builder* clapBuilder() const { return &builder_; }
    const MenuItems& items() const { return items_; }
    MenuItems takeItems() { return std::move(items_); }

    // An action that asks the host to perform actionId; it outlives the builder.
    std::function<void()> perform(clap_id actionId) const;

    bool addItem(clap_context_menu_item_kind_t kind, const void* data);
    static bool supports(clap_context_menu_item_kind_t kind) { return kind <= CLAP_CONTEXT_MENU_ITEM_TITLE; }

private:
    clap_context_menu_builder builder_;
    const clap_host* host_;
    const clap_host_context_menu* hostMenu_;
    std::uint32_t paramId_;
    MenuItems items_;
    std::vector<MenuItems*> levels_;
};

} // namespace kit
