/*
 * Keeps the plug-in object's window and the host's control ports in step. Edits made in the window
 * go straight to the host, values the plug-in moved by itself follow on the next idle, and port
 * events from the host are only recorded. hostValues_ ties these together as the last value told
 * in either direction. Instance and window aren't owned: either can go first, after which idle
 * returns 1 and edits are dropped.
 */
#include "kit/lv2/Editor.h"

#include "kit/lv2_turtle/Ports.h"
#include "kit/ui/Window.h"

#include <limits>
#include <optional>
#include <stdexcept>

namespace kit::lv2 {

namespace {

// The write function's protocol 0: one float for a control port.
constexpr std::uint32_t floatProtocol = 0;

} // namespace

// NaN equals nothing, so a port the host hasn't reported yet counts as different and is written at
// the first value move.
Editor::Editor(Instance& instance, const EditorHost& host)
    : instance_(&instance), host_(host),
      hostValues_(instance.plugin().params().count(), std::numeric_limits<float>::quiet_NaN()) {
    // The plug-in object has one window: the earlier editors lose theirs, made or not.
    instance.attachEditor(*this);
    try {
        openWindow();
    } catch (...) {
        // The destructor doesn't run when a constructor throws, so without this the instance would
        // keep a dangling link.
        instance.detachEditor(*this);
        throw;
    }
}

void Editor::openWindow() {
    Plugin& plugin = instance_->plugin();
    plugin.openEditor();
    window_ = plugin.editor();
    clap_window parent{};
    parent.api = ui::Window::windowApi();
    parent.x11 = static_cast<clap_xwnd>(host_.parent);
    if (!window_ || !window_->setParent(parent)) {
        plugin.closeEditor();
        throw std::runtime_error("the editor cannot live in the host's window");
    }
    if (host_.updateRate > 0.0f)
        window_->setTickSeconds(1.0 / host_.updateRate);
    window_->show();
    window_->flush();
    widget_ = reinterpret_cast<LV2UI_Widget>(window_->nativeWindow());
    // Set only once the window is embedded, so the failure path above has no observer to remove.
    plugin.setEditObserver(this);
    requestResize(window_->pixelWidth(), window_->pixelHeight());
}

Editor::~Editor() {
    if (!instance_)
        return;
    // An editor that lost its window must still detach, but the observer and the open window now
    // belong to a later editor, so it leaves them alone.
    instance_->detachEditor(*this);
    if (window_) {
        Plugin& plugin = instance_->plugin();
        plugin.setEditObserver(nullptr);
        plugin.closeEditor();
    }
}

bool Editor::isOpen() const {
    return instance_ && window_;
}

int Editor::idle() {
    if (!isOpen())
        return 1;
    if (instance_->takeValuesMoved())
        writeMovedValues();
    window_->tick();
    return 0;
}

void Editor::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    if (format != floatProtocol || size != sizeof(float) || !buffer || port < FirstParam)
        return;
    // The port was checked against FirstParam first, as this unsigned subtraction would wrap. The
    // parameter itself isn't set here: run reads it from the control port.
    const std::size_t index = port - FirstParam;
    if (index < hostValues_.size())
        hostValues_[index] = *static_cast<const float*>(buffer);
}

void Editor::changeQueued(const Change& change) {
    if (!isOpen())
        return;
    const std::optional<std::size_t> index = instance_->plugin().params().find(change.paramId);
    if (!index)
        return;
    switch (change.kind) {
    case ChangeKind::GestureBegin:
        touch(*index, true);
        break;
    case ChangeKind::Value:
        write(*index, change.value);
        break;
    case ChangeKind::GestureEnd:
        touch(*index, false);
        break;
    }
}

void Editor::write(std::size_t index, double value) {
    const float port = static_cast<float>(value);
    // Stored before the call, so a port event the host sends from within it has the last word.
    hostValues_[index] = port;
    host_.write(host_.controller, paramPort(index), sizeof port, floatProtocol, &port);
}

void Editor::touch(std::size_t index, bool grabbed) const {
    if (host_.touch && host_.touch->touch)
        host_.touch->touch(host_.touch->handle, paramPort(index), grabbed);
}

// LV2 control inputs belong to the host: values the plug-in object moved by
// itself reach the host's ports, its controls and its automation only as
// writes of the editor.
void Editor::writeMovedValues() {
    const ParamStore& params = instance_->plugin().params();
    for (std::size_t i = 0; i < hostValues_.size(); ++i) {
        const double value = params.valueAt(i);
        // Compared as floats: 0.1 was sent as 0.1f, and a comparison in double would find it
        // changed each time.
        if (!(static_cast<float>(value) == hostValues_[i]))
            write(i, value);
    }
}

void Editor::requestResize(std::uint32_t width, std::uint32_t height) {
    if (host_.resize && host_.resize->ui_resize)
        host_.resize->ui_resize(host_.resize->handle, static_cast<int>(width), static_cast<int>(height));
}

void Editor::windowTaken() {
    // instance_ stays, because the destructor still has to detach from it.
    window_ = nullptr;
}

void Editor::instanceGone() {
    instance_ = nullptr;
    window_ = nullptr;
}

} // namespace kit::lv2
