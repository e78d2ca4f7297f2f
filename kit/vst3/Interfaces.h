#pragma once

// The VST3 interfaces as plain C structures (Debian's dpf-source "travesty"
// headers), and how the adapter's objects carry them: each interface an
// object offers is a Face, whose first word points at the interface's table
// as the ABI wants, followed by the object the table's functions act on.
#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/view.h>

#include "kit/vst3_base/ContextMenu.h"

#include <cstdint>

namespace kit::vst3 {

struct Face {
    const void* table;
    void* object;
};

template <class Object> Object& objectOf(void* self) {
    return *static_cast<Object*>(static_cast<Face*>(self)->object);
}

// A reference to an interface the host owns, released when it goes.
template <class Interface> class HostRef {
public:
    HostRef() = default;
    ~HostRef() { reset(); }
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;

    // Keeps pointer, with a reference of its own.
    void take(Interface** pointer) {
        if (pointer)
            v3_cpp_obj_ref(pointer);
        reset();
        pointer_ = pointer;
    }
    void reset() {
        if (pointer_)
            v3_cpp_obj_unref(pointer_);
        pointer_ = nullptr;
    }
    // Keeps pointer, whose reference the caller hands over.
    void adopt(Interface** pointer) {
        reset();
        pointer_ = pointer;
    }
    Interface** get() const { return pointer_; }
    Interface* operator->() const { return v3_cpp_obj(pointer_); }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface** pointer_ = nullptr;
};

// The host object's interface iid, with a reference of its own, or an empty one.
template <class Interface> void queryHost(void* object, const v3_tuid iid, HostRef<Interface>& into) {
    into.reset();
    if (!object)
        return;
    void* found = nullptr;
    auto* unknown = *static_cast<v3_funknown**>(object);
    if (unknown->query_interface(object, iid, &found) == V3_OK && found)
        into.adopt(static_cast<Interface**>(found));
}

// The error results as the ABI's 32-bit values: on Windows they are COM codes
// above INT32_MAX, which their enumerators cannot take without a cast.
inline constexpr v3_result noInterface = static_cast<v3_result>(V3_NO_INTERFACE);
inline constexpr v3_result invalidArgument = static_cast<v3_result>(V3_INVALID_ARG);
inline constexpr v3_result notImplemented = static_cast<v3_result>(V3_NOT_IMPLEMENTED);
inline constexpr v3_result outOfMemory = static_cast<v3_result>(V3_NOMEM);
inline constexpr v3_result notInitialized = static_cast<v3_result>(V3_NOT_INITIALIZED);

inline bool sameId(const v3_tuid a, const v3_tuid b) {
    return v3_tuid_match(a, b);
}

} // namespace kit::vst3
