/*
 * Turns the calls a host makes on a C builder struct into a tree of MenuItems. The callbacks find
 * the MenuBuilder again through ctx, and addItem appends to the list on top of levels_. Beginning
 * a submenu pushes its child list and ending it pops back, so the host's flat run of calls becomes
 * nested. Entries carry an action from perform that leads back to the host.
 */
#include "kit/core/MenuBuilder.h"

#include <string>

namespace kit {

namespace {

MenuBuilder& builderOf(const clap_context_menu_builder* builder) {
    return *static_cast<MenuBuilder*>(builder->ctx);
}

std::string labelOf(const char* text) {
    return text ? std::string(text) : std::string();
}

bool CLAP_ABI addItemCallback(const clap_context_menu_builder* builder, clap_context_menu_item_kind_t kind,
                              const void* data) {
    try {
        return builderOf(builder).addItem(kind, data);
    } catch (...) {
        return false;
    }
}

bool CLAP_ABI supportsCallback(const clap_context_menu_builder*, clap_context_menu_item_kind_t kind) {
    return MenuBuilder::supports(kind);
}

} // namespace

// builder_ and levels_ hold addresses inside this object, so it must stay where it was built.
MenuBuilder::MenuBuilder(const clap_host* host, const clap_host_context_menu* hostMenu, std::uint32_t paramId)
    : builder_{this, addItemCallback, supportsCallback}, host_(host), hostMenu_(hostMenu),
      paramId_(paramId), levels_{&items_} {}

// Captures copies of the pointers and ids instead of this, and builds the target anew when called.
std::function<void()> MenuBuilder::perform(clap_id actionId) const {
    return [host = host_, hostMenu = hostMenu_, paramId = paramId_, actionId] {
        const clap_context_menu_target target{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, paramId};
        if (hostMenu->perform)
            hostMenu->perform(host, &target, actionId);
    };
}

bool MenuBuilder::addItem(clap_context_menu_item_kind_t kind, const void* data) {
    if (!supports(kind))
        return false;
    // These two kinds carry no data, so null is accepted for them; for the rest it would be
    // dereferenced below.
    const bool needsData = kind != CLAP_CONTEXT_MENU_ITEM_SEPARATOR && kind != CLAP_CONTEXT_MENU_ITEM_END_SUBMENU;
    if (needsData && !data)
        return false;
    MenuItems& target = *levels_.back();
    switch (kind) {
    case CLAP_CONTEXT_MENU_ITEM_ENTRY: {
        const auto& entry = *static_cast<const clap_context_menu_entry*>(data);
        target.push_back(MenuItem::actionItem(labelOf(entry.label), perform(entry.action_id), entry.is_enabled));
        break;
    }
    case CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY: {
        const auto& entry = *static_cast<const clap_context_menu_check_entry*>(data);
        target.push_back(
            MenuItem::checkItem(labelOf(entry.label), entry.is_checked, perform(entry.action_id), entry.is_enabled));
        break;
    }
    case CLAP_CONTEXT_MENU_ITEM_SEPARATOR:
        target.push_back(MenuItem::separator());
        break;
    case CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU: {
        const auto& submenu = *static_cast<const clap_context_menu_submenu*>(data);
        target.push_back(MenuItem::submenu(labelOf(submenu.label), {}, submenu.is_enabled));
        // This pointer stays valid because only the top list grows: the parent gets no new items
        // until the submenu is ended.
        levels_.push_back(&target.back().children);
        break;
    }
    case CLAP_CONTEXT_MENU_ITEM_END_SUBMENU:
        // The root list is never popped, so levels_.back() exists even after a surplus end, which
        // is ignored but still answers true.
        if (levels_.size() > 1)
            levels_.pop_back();
        break;
    case CLAP_CONTEXT_MENU_ITEM_TITLE: {
        const auto& title = *static_cast<const clap_context_menu_item_title*>(data);
        target.push_back(MenuItem::section(labelOf(title.title)));
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace kit
