/*
 * Turns the host's C calls into calls on an Instance for the plug-in and an Editor for its window.
 * The host holds both as opaque handles: the instantiate callbacks release a new object to it, the
 * ones between cast the handle back, and the cleanup callbacks delete it. An editor finds its
 * plug-in through the instance-access feature, so the Instance has to exist first. What the host
 * offers, required or optional, is looked up by URI in the feature list it passes at
 * instantiation.
 */
#include "kit/lv2/Descriptors.h"

#include "kit/lv2/Editor.h"
#include "kit/plugin/Guarded.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <optional>

namespace kit::lv2 {

namespace {

// Accepts a null list, and otherwise stops at the null entry that ends it. Null comes back both
// for a missing feature and for one without data, so it suits only features that carry data.
const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0)
            return (*features)->data;
    return nullptr;
}

Instance& self(LV2_Handle handle) {
    return *static_cast<Instance*>(handle);
}

// The value of one of the host's options, where it gives it with that type and size.
template <typename Value>
std::optional<Value> optionOf(const LV2_Feature* const* features, const char* keyUri, const char* typeUri) {
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    const auto* option = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (!map || !option)
        return std::nullopt;
    const LV2_URID key = map->map(map->handle, keyUri);
    const LV2_URID type = map->map(map->handle, typeUri);
    // The array ends at an option whose key is 0. Type and size are both checked before the cast,
    // so an 8-byte value offered for a 4-byte Int is passed over and the search goes on.
    for (; option->key; ++option)
        if (option->key == key && option->type == type && option->size == sizeof(Value) && option->value)
            return *static_cast<const Value*>(option->value);
    return std::nullopt;
}

// The largest block the host runs, where its options say.
std::optional<std::uint32_t> maxBlockLength(const LV2_Feature* const* features) {
    const std::optional<std::int32_t> length =
        optionOf<std::int32_t>(features, LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int);
    // A length of 0 or less counts as not given, since the cast would turn -1 into 4294967295
    // frames. Instance then falls back to its assumed 8192.
    return length && *length > 0 ? std::optional(static_cast<std::uint32_t>(*length)) : std::nullopt;
}

// The plug-in.

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    // The map is required: Instance needs it for the URIDs of its state key and string type. A
    // null handle tells the host that instantiation failed.
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    if (!map)
        return nullptr;
    return guarded(
        [&]() -> LV2_Handle {
            // Ownership passes to the host only once the constructor has finished. It throws on an
            // unusable sample rate or a missing plug-in object, and the host then gets the null
            // handle.
            return std::make_unique<Instance>(Descriptors::typeOf(descriptor), sampleRate, *map,
                                              maxBlockLength(features))
                .release();
        },
        nullptr);
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    self(handle).connectPort(port, data);
}

void activate(LV2_Handle handle) {
    // Instance::activate may throw, unlike run and deactivate, which are noexcept and are called
    // unguarded. LV2 gives activate no return value, so the host isn't told of a failure.
    guarded([&] { self(handle).activate(); });
}

void run(LV2_Handle handle, std::uint32_t frames) {
    self(handle).run(frames);
}

void deactivate(LV2_Handle handle) {
    self(handle).deactivate();
}

void cleanup(LV2_Handle handle) {
    // The host owns the instance from instantiate to here.
    std::unique_ptr<Instance> owned(static_cast<Instance*>(handle));
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                           const LV2_Feature* const*) {
    if (!store)
        return LV2_STATE_ERR_UNKNOWN;
    // Saving builds a string and so can throw; the host then gets the error status instead.
    return guarded([&] { return self(handle).save(store, state); }, LV2_STATE_ERR_UNKNOWN);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              std::uint32_t, const LV2_Feature* const*) {
    if (!retrieve)
        return LV2_STATE_ERR_UNKNOWN;
    return guarded([&] { return self(handle).restore(retrieve, state); }, LV2_STATE_ERR_UNKNOWN);
}

const LV2_State_Interface stateInterface{saveState, restoreState};

// The table returned has static storage, so the pointer stays valid whatever happens to the
// instances.
const void* extensionData(const char* uri) {
    if (uri && std::strcmp(uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    return nullptr;
}

// The editor.

Editor& editor(LV2UI_Handle handle) {
    return *static_cast<Editor*>(handle);
}

// How often the host ticks the editor, where its options say: ui:updateRate in Hz, or 0.
float updateRate(const LV2_Feature* const* features) {
    return optionOf<float>(features, LV2_UI__updateRate, LV2_ATOM__Float).value_or(0.0f);
}

LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    // This is the handle instantiate returned, so editor and plug-in must share one process. The
    // const_cast only undoes the const that feature adds.
    auto* instance = static_cast<Instance*>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
    EditorHost host;
    host.parent = reinterpret_cast<std::uintptr_t>(feature(features, LV2_UI__parent));
    host.write = write;
    host.controller = controller;
    host.resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
    host.touch = static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch));
    host.updateRate = updateRate(features);
    // These four are required. resize and touch may stay null, because Editor tests them before
    // each use.
    if (!instance || !host.parent || !write || !widget)
        return nullptr;
    return guarded(
        [&]() -> LV2UI_Handle {
            auto made = std::make_unique<Editor>(*instance, host);
            *widget = made->widget();
            return made.release();
        },
        nullptr);
}

// Also works after the plug-in's cleanup: Instance's destructor has by then told the editor to
// forget it.
void cleanupUi(LV2UI_Handle handle) {
    // The host owns the editor from instantiate to here.
    guarded([&] { std::unique_ptr<Editor>(static_cast<Editor*>(handle)).reset(); });
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    editor(handle).portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) {
    // The fallback 0 keeps the host calling after a failed tick; non-zero would tell it that the
    // editor has closed.
    return guarded([&] { return editor(handle).idle(); }, 0);
}

const LV2UI_Idle_Interface idleInterface{idle};

const void* uiExtensionData(const char* uri) {
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    return nullptr;
}

} // namespace

// Only the address of type is kept, so the product must outlive these tables.
Descriptors::Descriptors(const PluginType& type)
    : plugin_{{type.bundle.pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
              &type},
      ui_{type.bundle.uiUri, instantiateUi, cleanupUi, portEvent, uiExtensionData} {}

const PluginType& Descriptors::typeOf(const LV2_Descriptor* descriptor) {
    // The cast holds because lv2 is the first member of PluginEntry, so both share one address.
    // Keep it first, and pass only descriptors that sit inside a PluginEntry.
    return *reinterpret_cast<const PluginEntry*>(descriptor)->type;
}

} // namespace kit::lv2
