// The CLAP gui and timer-support tables: they find the plug-in through
// plugin_data and forward to its editor window. No exception leaves a callback.
#include "kit/plugin/PluginGui.h"

#include "kit/plugin/Guarded.h"
#include "kit/plugin/Plugin.h"
#include "kit/ui/Window.h"

#include <cstring>

namespace kit {

namespace {

// Lets the host embed, show, hide and measure the editor window, and drives it from a timer.
// create opens the window through the Plugin and destroy closes it; in between, the other
// callbacks fetch it with editor() and give up if there is none. Callbacks that alter the window
// finish with a flush. The window's size is decided by the plug-in, so the host's proposals are
// answered with the current size rather than applied.
Plugin& self(const clap_plugin* plugin) {
    return *Plugin::from(plugin);
}

ui::Window* editor(const clap_plugin* plugin) {
    return self(plugin).editor();
}

bool CLAP_ABI isApiSupported(const clap_plugin*, const char* api, bool isFloating) {
    // Floating windows are refused, and the api name is compared by content because the host
    // passes its own string.
    return api && !isFloating && std::strcmp(api, ui::Window::windowApi()) == 0;
}

bool CLAP_ABI getPreferredApi(const clap_plugin*, const char** api, bool* isFloating) {
    if (!api || !isFloating)
        return false;
    *api = ui::Window::windowApi();
    *isFloating = false;
    return true;
}

bool CLAP_ABI create(const clap_plugin* plugin, const char* api, bool isFloating) {
    // Checked again here, so creation does not depend on the host having asked first.
    if (!isApiSupported(plugin, api, isFloating))
        return false;
    return guarded(
        [&] {
            self(plugin).openEditor();
            // editor() is dereferenced unchecked: openEditor must either leave a window behind or
            // throw, which guarded turns into false.
            self(plugin).editor()->flush();
            return true;
        },
        false);
}

void CLAP_ABI destroy(const clap_plugin* plugin) {
    guarded([&] { self(plugin).closeEditor(); });
}

// The editor has its own zoom; the host's scale is not used.
bool CLAP_ABI setScale(const clap_plugin*, double) {
    return false;
}

bool CLAP_ABI getSize(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    const ui::Window* window = editor(plugin);
    if (!window || !width || !height)
        return false;
    *width = window->pixelWidth();
    *height = window->pixelHeight();
    return true;
}

bool CLAP_ABI canResize(const clap_plugin* plugin) {
    return self(plugin).isResizable();
}

bool CLAP_ABI getResizeHints(const clap_plugin*, clap_gui_resize_hints*) {
    return false;
}

// The editor keeps its size: whatever the host proposes becomes the current size.
bool CLAP_ABI adjustSize(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    // With a window of 800 by 600, a proposal of 900 by 600 comes back as 800 by 600, which
    // setSize then accepts.
    return getSize(plugin, width, height);
}

bool CLAP_ABI setSize(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height) {
    ui::Window* window = editor(plugin);
    if (!window)
        return false;
    guarded([&] { window->flush(); });
    // Nothing is resized to the request; the answer says whether it matches the window. The
    // comparison follows the flush so that it sees the size after it.
    return width == window->pixelWidth() && height == window->pixelHeight();
}

bool CLAP_ABI setParent(const clap_plugin* plugin, const clap_window* parent) {
    ui::Window* window = editor(plugin);
    // The api name also tells which member of the clap_window union is valid, so it must match
    // before the handle is used.
    if (!window || !parent || !parent->api || std::strcmp(parent->api, ui::Window::windowApi()) != 0)
        return false;
    return guarded(
        [&] {
            // The result is held back so that the flush happens whether or not embedding
            // succeeded.
            const bool embedded = window->setParent(*parent);
            window->flush();
            return embedded;
        },
        false);
}

bool CLAP_ABI setTransient(const clap_plugin*, const clap_window*) {
    // A transient parent concerns floating windows, which isApiSupported refuses.
    return false;
}

void CLAP_ABI suggestTitle(const clap_plugin*, const char*) {}

bool CLAP_ABI show(const clap_plugin* plugin) {
    ui::Window* window = editor(plugin);
    if (!window)
        return false;
    guarded([&] {
        window->show();
        window->flush();
    });
    return true;
}

bool CLAP_ABI hide(const clap_plugin* plugin) {
    ui::Window* window = editor(plugin);
    if (!window)
        return false;
    guarded([&] {
        window->hide();
        window->flush();
    });
    return true;
}

// The order must follow the fields of clap_plugin_gui. show and hide have the same type, so
// swapping them would still compile.
const clap_plugin_gui guiTable{isApiSupported, getPreferredApi, create,         destroy,    setScale,
                               getSize,        canResize,       getResizeHints, adjustSize, setSize,
                               setParent,      setTransient,    suggestTitle,   show,       hide};

// The timer id is not compared: the plug-in registers only the editor's.
void CLAP_ABI onTimer(const clap_plugin* plugin, clap_id) {
    ui::Window* window = editor(plugin);
    // A tick that arrives while no editor is open is ignored.
    if (!window)
        return;
    guarded([&] { window->tick(); });
}

const clap_plugin_timer_support timerTable{onTimer};

} // namespace

// The table itself is local to this file; clapExtension reaches it through this function.
const clap_plugin_gui* guiExtension() {
    return &guiTable;
}

const clap_plugin_timer_support* timerExtension() {
    return &timerTable;
}

} // namespace kit
