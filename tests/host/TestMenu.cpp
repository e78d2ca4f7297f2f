/*
 * Records the menu a plug-in builds, as a flat list of MenuEntry values. The two C callbacks given
 * to clap_context_menu_builder_t hold no state; the adding one finds its recorder through ctx and
 * forwards to add. There the kind and the data pointer are checked first, and entryOf then casts
 * the pointer to the struct for that kind. Submenus are not nested: their begin and end markers
 * become entries in the order they arrived.
 */
#include "tests/host/TestMenu.h"

namespace testhost {

namespace {

std::string text(const char* maybeNull) {
    return maybeNull != nullptr ? maybeNull : "";
}

// Relies on the title kind having the highest value in the CLAP enumeration; the kind is unsigned,
// so no lower bound is tested.
bool isKnownKind(clap_context_menu_item_kind_t kind) {
    return kind <= CLAP_CONTEXT_MENU_ITEM_TITLE;
}

// The item as a record; data is null only for a separator or a submenu end.
MenuEntry entryOf(clap_context_menu_item_kind_t kind, const void* data) {
    switch (kind) {
    case CLAP_CONTEXT_MENU_ITEM_ENTRY: {
        const auto& item = *static_cast<const clap_context_menu_entry_t*>(data);
        return {kind, text(item.label), item.is_enabled, false, item.action_id};
    }
    case CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY: {
        const auto& item = *static_cast<const clap_context_menu_check_entry_t*>(data);
        return {kind, text(item.label), item.is_enabled, item.is_checked, item.action_id};
    }
    case CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU: {
        const auto& item = *static_cast<const clap_context_menu_submenu_t*>(data);
        return {kind, text(item.label), item.is_enabled, false, CLAP_INVALID_ID};
    }
    case CLAP_CONTEXT_MENU_ITEM_TITLE: {
        const auto& item = *static_cast<const clap_context_menu_item_title_t*>(data);
        return {kind, text(item.title), item.is_enabled, false, CLAP_INVALID_ID};
    }
    default:
        return {kind, {}, true, false, CLAP_INVALID_ID};
    }
}

bool needsData(clap_context_menu_item_kind_t kind) {
    return kind != CLAP_CONTEXT_MENU_ITEM_SEPARATOR && kind != CLAP_CONTEXT_MENU_ITEM_END_SUBMENU;
}

} // namespace

// ctx holds this object's address, which is why the class cannot be copied.
MenuRecorder::MenuRecorder()
    : builder_{
          this,
          [](const clap_context_menu_builder_t* builder, clap_context_menu_item_kind_t kind, const void* data) {
              return static_cast<MenuRecorder*>(builder->ctx)->add(kind, data);
          },
          [](const clap_context_menu_builder_t*, clap_context_menu_item_kind_t kind) { return isKnownKind(kind); }} {}

bool MenuRecorder::add(clap_context_menu_item_kind_t kind, const void* data) {
    // This check must come before entryOf, which dereferences data without testing it.
    if (!isKnownKind(kind) || (needsData(kind) && data == nullptr)) {
        return false;
    }
    items.push_back(entryOf(kind, data));
    return true;
}

} // namespace testhost
