/*
 * Declares function tables through which the adapter and the host call each other for a
 * parameter's menu. Control starts at the component handler, which makes a menu for a view and a
 * parameter; the menu hands out items, each with a target, and choosing one means calling that
 * target with the item's tag. Calls go by slot, so the order of the members is the ABI and must
 * not change.
 */
#pragma once

// The VST3 context-menu interfaces, which the C headers lack, declared from
// their published ABI (IComponentHandler3, IContextMenu, IContextMenuTarget
// and the IContextMenuItem record): a host that offers them adds its own
// items, automation for one, to a parameter's menu.
#include <travesty/base.h>
#include <travesty/view.h>

#include <travesty/align_push.h>

enum {
    V3_CONTEXT_MENU_IS_SEPARATOR = 1 << 0,
    V3_CONTEXT_MENU_IS_DISABLED = 1 << 1,
    V3_CONTEXT_MENU_IS_CHECKED = 1 << 2,
    // Shift binds tighter than or, so this is 8 | 2 = 10 and the group end below is 16 | 1 = 17.
    // Test for all the bits: a merely disabled item (2) also gives a nonzero result when masked
    // with 10.
    V3_CONTEXT_MENU_IS_GROUP_START = 1 << 3 | V3_CONTEXT_MENU_IS_DISABLED,
    V3_CONTEXT_MENU_IS_GROUP_END = 1 << 4 | V3_CONTEXT_MENU_IS_SEPARATOR,
};

struct v3_context_menu_item {
    v3_str_128 name;
    int32_t tag;
    int32_t flags;
};

struct v3_context_menu_target {
    v3_result(V3_API* execute_menu_item)(void* self, int32_t tag);
};

static constexpr const v3_tuid v3_context_menu_target_iid = V3_ID(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);

struct v3_context_menu {
    int32_t(V3_API* get_item_count)(void* self);
    v3_result(V3_API* get_item)(void* self, int32_t index, struct v3_context_menu_item* item,
                                struct v3_context_menu_target*** target);
    v3_result(V3_API* add_item)(void* self, const struct v3_context_menu_item* item,
                                struct v3_context_menu_target** target);
    v3_result(V3_API* remove_item)(void* self, const struct v3_context_menu_item* item,
                                   struct v3_context_menu_target** target);
    v3_result(V3_API* popup)(void* self, int32_t x, int32_t y);
};

static constexpr const v3_tuid v3_context_menu_iid = V3_ID(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);

struct v3_component_handler3 {
    struct v3_context_menu**(V3_API* create_context_menu)(void* self, struct v3_plugin_view** view,
                                                          const v3_param_id* param_id);
};

static constexpr const v3_tuid v3_component_handler3_iid = V3_ID(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);

// The three v3_funknown entries come first, so execute_menu_item is the table's fourth slot.
struct v3_context_menu_target_cpp : v3_funknown {
    v3_context_menu_target target;
};

struct v3_context_menu_cpp : v3_funknown {
    v3_context_menu menu;
};

struct v3_component_handler3_cpp : v3_funknown {
    v3_component_handler3 handler;
};

#include <travesty/align_pop.h>
