/*
 * Presents the plug-in's window to a VST3 host as a plug-in view. Host calls arrive through static
 * functions in tables, which find the Editor from the face pointer and pass the work on, mostly
 * inside guarded so that an exception ends as a result code. The code asks the plug-in for its
 * window anew rather than keep a pointer to it. The Editor holds a reference to its Instance from
 * construction to destruction, so the plug-in outlives the view. Attaching starts the timer and
 * removing stops it.
 */
#include "kit/vst3/Editor.h"

#include "kit/plugin/Guarded.h"
#include "kit/ui/Window.h"
#include "kit/vst3/Instance.h"

#include <cstring>

namespace kit::vst3 {

namespace {

v3_view_rect rectOf(std::uint32_t width, std::uint32_t height) {
    return {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

bool isOurPlatform(const char* type) {
    return type && std::strcmp(type, V3_VIEW_PLATFORM_TYPE_NATIVE) == 0;
}

} // namespace

// Both tables share query, ref and unref, so a host can reach the scale interface from the view
// and back, and one count governs the object's life.
struct EditorCalls {
    static Editor& self(void* face) { return objectOf<Editor>(face); }

    static v3_result V3_API query(void* face, const v3_tuid iid, void** object) {
        return self(face).query(iid, object);
    }
    static std::uint32_t V3_API ref(void* face) { return self(face).ref(); }
    static std::uint32_t V3_API unref(void* face) { return self(face).unref(); }

    static v3_result V3_API isPlatformTypeSupported(void*, const char* type) {
        return isOurPlatform(type) ? V3_OK : V3_FALSE;
    }
    static v3_result V3_API attached(void* face, void* parent, const char* type) {
        if (!parent || !isOurPlatform(type))
            return V3_FALSE;
        return guarded([&] { return self(face).attach(parent); }, V3_FALSE);
    }
    static v3_result V3_API removed(void* face) {
        guarded([&] { self(face).remove(); });
        return V3_OK;
    }
    static v3_result V3_API onWheel(void*, float) { return V3_FALSE; }
    static v3_result V3_API onKey(void*, std::int16_t, std::int16_t, std::int16_t) { return V3_FALSE; }

    static v3_result V3_API getSize(void* face, v3_view_rect* rect) {
        if (!rect)
            return invalidArgument;
        return guarded(
            [&] {
                // window() opens a window when there is none, so a host may ask for the size
                // before attached or after removed.
                const ui::Window* window = self(face).window();
                if (!window)
                    return V3_FALSE;
                *rect = rectOf(window->pixelWidth(), window->pixelHeight());
                return V3_OK;
            },
            V3_FALSE);
    }
    // The editor keeps its size: it answers a host's own size with its own.
    static v3_result V3_API onSize(void* face, v3_view_rect* rect) {
        if (!rect)
            return invalidArgument;
        guarded([&] {
            if (ui::Window* window = self(face).window())
                window->flush();
        });
        return V3_OK;
    }
    // Whatever the host proposes is overwritten with the window's present size: a proposal of 900
    // by 700 to a window of 800 by 600 comes back as 0, 0, 800, 600.
    static v3_result V3_API checkSizeConstraint(void* face, v3_view_rect* rect) { return getSize(face, rect); }
    static v3_result V3_API onFocus(void*, v3_bool) { return V3_OK; }
    static v3_result V3_API setFrame(void* face, v3_plugin_frame** frame) {
        self(face).frame_.take(frame);
        return V3_OK;
    }
    static v3_result V3_API canResize(void* face) {
        return self(face).instance_.plugin().isResizable() ? V3_OK : V3_FALSE;
    }

    // The editor is drawn at its zoom times the host's scale and sized through the frame.
    static v3_result V3_API setContentScale(void* face, float factor) {
        guarded([&] { self(face).instance_.plugin().setHostScale(factor); });
        return V3_OK;
    }

    static constexpr v3_plugin_view_cpp viewTable{{query, ref, unref},
                                                  {isPlatformTypeSupported, attached, removed, onWheel, onKey, onKey,
                                                   getSize, onSize, onFocus, setFrame, canResize, checkSizeConstraint}};
    static constexpr v3_plugin_view_content_scale_cpp scaleTable{{query, ref, unref}, {setContentScale}};
};

v3_plugin_view** Editor::open(Instance& instance) {
    return (new Editor(instance))->view();
}

Editor::Editor(Instance& instance)
    : view_{&EditorCalls::viewTable, this}, scale_{&EditorCalls::scaleTable, this}, instance_(instance) {
    // This comes first because it can throw: at that point no reference has been taken and the
    // instance does not know this editor, so nothing needs undoing.
    instance.plugin().openEditor();
    instance.ref();
    instance.attachEditor(this);
}

Editor::~Editor() {
    // The timer goes first so that no tick can reach a window that is being closed.
    timer_.reset();
    if (instance_.editor() == this) {
        instance_.attachEditor(nullptr);
        instance_.plugin().closeEditor();
    }
    // This has to stay last, since it may delete the Instance and with it the plug-in used just
    // above.
    instance_.unref();
}

v3_result Editor::query(const v3_tuid iid, void** object) {
    if (!object)
        return invalidArgument;
    Face* face = nullptr;
    if (sameId(iid, v3_funknown_iid) || sameId(iid, v3_plugin_view_iid))
        face = &view_;
    else if (sameId(iid, v3_plugin_view_content_scale_iid))
        face = &scale_;
    *object = face;
    if (!face)
        return noInterface;
    ref();
    return V3_OK;
}

std::uint32_t Editor::ref() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t Editor::unref() {
    // The result is kept in a local because refs_ is gone after the delete below.
    const std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

// A window closed by removed is made anew.
ui::Window* Editor::window() {
    Plugin& plugin = instance_.plugin();
    if (!plugin.editor())
        plugin.openEditor();
    return plugin.editor();
}

v3_result Editor::attach(void* parent) {
    Plugin& plugin = instance_.plugin();
    if (plugin.editor() && plugin.editor()->isRealized())
        plugin.openEditor(); // attached again without removed: a fresh window for the new parent
    ui::Window* editor = window();
    clap_window embedding{};
    embedding.api = ui::Window::windowApi();
    embedding.ptr = parent;
    if (!editor->setParent(embedding))
        return V3_FALSE;
    editor->show();
    editor->flush();
    // On Linux the run loop comes from the frame, so the host has to call setFrame before attached
    // for ticks to run there. A null timer does not fail the attachment.
    timer_ = EditorTimer::start(frame_.get(), [this] { tick(); });
    return V3_OK;
}

void Editor::remove() {
    timer_.reset();
    instance_.plugin().closeEditor();
}

void Editor::tick() {
    // A restart asked for on the audio thread reaches the main thread here, so it is handled
    // before, and regardless of, the check for a window.
    instance_.restartIfRequested();
    if (ui::Window* editor = instance_.plugin().editor())
        guarded([&] { editor->tick(); });
}

bool Editor::requestResize(std::uint32_t width, std::uint32_t height) {
    if (!frame_)
        return false;
    v3_view_rect rect = rectOf(width, height);
    return frame_->resize_view(frame_.get(), view(), &rect) == V3_OK;
}

} // namespace kit::vst3
