/*
 * Describes a popup menu as a tree of values, where an item owns its label, its callback and its
 * child items. The static makers build one kind each and leave the fields that kind does not use
 * empty.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

enum class MenuItemKind : std::uint32_t { Action = 0, Check = 1, Separator = 2, Section = 3, Submenu = 4 };

// One entry of a popup menu; moved, not copied, into lists and the view.
struct MenuItem {
    MenuItemKind kind = MenuItemKind::Action;
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::function<void()> action;
    // MenuItem is still incomplete here, which std::vector permits for its element type.
    std::vector<MenuItem> children;

    static MenuItem actionItem(std::string label, std::function<void()> action, bool enabled = true) {
        // The makers fill the fields by position, so a reordered or added field must be followed
        // in each of them.
        return {MenuItemKind::Action, std::move(label), enabled, false, std::move(action), {}};
    }
    static MenuItem checkItem(std::string label, bool checked, std::function<void()> action, bool enabled = true) {
        return {MenuItemKind::Check, std::move(label), enabled, checked, std::move(action), {}};
    }
    static MenuItem separator() { return {MenuItemKind::Separator, {}, true, false, {}, {}}; }
    static MenuItem section(std::string label) {
        // A heading is made disabled and without an action.
        return {MenuItemKind::Section, std::move(label), false, false, {}, {}};
    }
    static MenuItem submenu(std::string label, std::vector<MenuItem> children, bool enabled = true) {
        return {MenuItemKind::Submenu, std::move(label), enabled, false, {}, std::move(children)};
    }
};

using MenuItems = std::vector<MenuItem>;

} // namespace kit
