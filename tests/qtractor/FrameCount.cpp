// Counts the frames that reach another program's window, from outside that program:
//   frame-count WINDOW SECONDS   prints how many times the window's pixels changed in that time
// Each frame an editor presents changes its window's pixels on the X server, which reports
// the change once until it is acknowledged (XDamage's non-empty level). Exits with 0, or 2
// when the display, the extension or the window cannot be had.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

bool windowGone = false;

int noteError(Display*, XErrorEvent* error) {
    windowGone = windowGone || error->error_code == BadWindow || error->error_code == BadDrawable;
    return 0;
}

// The frames until the deadline, or -1 when the window went away meanwhile.
long countFrames(Display* display, Window window, std::chrono::steady_clock::time_point deadline) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        return -1;
    }
    // A new damage object reports the whole window at once: that is no frame.
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    long frames = 0;
    for (auto now = std::chrono::steady_clock::now(); now < deadline && !windowGone;
         now = std::chrono::steady_clock::now()) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify) {
                ++frames;
                XDamageSubtract(display, damage, None, None);
            }
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
    XSync(display, False);
    return windowGone ? -1 : frames;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame-count WINDOW SECONDS\n");
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const std::chrono::duration<double> seconds(std::strtod(argv[2], nullptr));
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "frame-count: no X display\n");
        return 2;
    }
    XSetErrorHandler(noteError);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds);
    const long frames = countFrames(display.get(), window, deadline);
    if (frames < 0) {
        std::fprintf(stderr, "frame-count: no damage extension, or window %s is gone\n", argv[1]);
        return 2;
    }
    std::printf("%ld\n", frames);
    return 0;
}
