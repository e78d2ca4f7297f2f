// Memory of one instance of the module as a host loads it: heap in use
// (mallinfo2) and resident set, around create + init + activate and around
// the editor's gui create + set_parent + show and its first frames. Needs an
// X display for the editor (xvfb-run -a instance_memory); without one it
// reports the instance alone. Two instances in turn, so that what the first
// one pays once for the whole process shows apart.
#include "tools/host/ModuleLoader.h"
#include "tools/host/SilentHost.h"

#include <X11/Xlib.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const clap_host memoryHost = tools::silentHost("instance-memory");
constexpr int firstTicks = 5;

struct Usage {
    long long heap = 0;     // bytes in use from malloc, small blocks and mapped ones
    long long resident = 0; // bytes
};

Usage usage() {
    const struct mallinfo2 info = mallinfo2();
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, residentPages = 0;
    statm >> pages >> residentPages;
    return {static_cast<long long>(info.uordblks + info.hblkhd), residentPages * ::sysconf(_SC_PAGESIZE)};
}

void report(const char* what, const Usage& before, const Usage& after) {
    std::printf("%-44s heap %+9.1f KiB   resident %+9.1f KiB\n", what,
                static_cast<double>(after.heap - before.heap) / 1024.0,
                static_cast<double>(after.resident - before.resident) / 1024.0);
}

// A mapped top-level window standing in for the host's.
class ParentWindow {
public:
    explicit ParentWindow(Display* display)
        : display_(display),
          window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 800, 0, 0, 0)) {
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~ParentWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    clap_window clapWindow() const {
        clap_window window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = window_;
        return window;
    }

private:
    Display* display_;
    ::Window window_;
};

void measureInstance(const clap_plugin_factory* factory, Display* display, int number) {
    const std::string label = "instance " + std::to_string(number) + ": ";
    Usage before = usage();
    const clap_plugin* plugin = factory->create_plugin(factory, &memoryHost, "io.qe4.pumo");
    if (!plugin || !plugin->init(plugin) || !plugin->activate(plugin, 48000.0, 1, 4096)) {
        std::fprintf(stderr, "the module made no working instance\n");
        std::exit(1);
    }
    Usage after = usage();
    report((label + "create + init + activate").c_str(), before, after);

    const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const auto* timer =
        static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (display && gui && timer) {
        const ParentWindow parent(display);
        const clap_window window = parent.clapWindow();
        before = usage();
        if (!gui->create(plugin, CLAP_WINDOW_API_X11, false) || !gui->set_parent(plugin, &window) ||
            !gui->show(plugin)) {
            std::fprintf(stderr, "the editor did not open\n");
            std::exit(1);
        }
        for (int tick = 0; tick < firstTicks; ++tick)
            timer->on_timer(plugin, 0);
        after = usage();
        report((label + "editor create + set_parent + show + 5 ticks").c_str(), before, after);
        gui->destroy(plugin);
        report((label + "  left after the editor closed").c_str(), before, usage());
    }
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
}

} // namespace

int main() {
    Usage before = usage();
    auto loaded = tools::ClapModule::load(PUMO_CLAP_PATH);
    if (!loaded.value) {
        std::fprintf(stderr, "%s\n", loaded.error.c_str());
        return 1;
    }
    report("module load + entry init", before, usage());
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        std::printf("no X display: the editor is left out\n");
    for (int number = 1; number <= 2; ++number)
        measureInstance(loaded.value->pluginFactory(), display, number);
    if (display)
        XCloseDisplay(display);
    return 0;
}
