// The editor window on X11: an error from the window system must never reach
// Xlib's default handler, which would end the host.
#include "tests/kit/ui/WindowFixture.h"

// Xlib after our own headers: it defines macros such as None and Status.
#include <X11/Xlib.h>

namespace windowtest {

int hostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// The window system answers a gone parent with an X error; under Xlib's
// default handler that would end the host.
TEST_F(WindowTest, RefusesAParentThatIsGoneWithoutDisturbingTheHostsErrorHandler) {
    const clap_window gone = hostWindow->clapWindow();
    hostWindow->destroyWindow();
    hostErrors = 0;
    const XErrorHandler hostHandler = XSetErrorHandler(countHostError);

    EXPECT_FALSE(window().setParent(gone));
    EXPECT_FALSE(window().isRealized());
    window().show();
    window().tick();
    plugin.closeEditor();

    EXPECT_EQ(XSetErrorHandler(hostHandler), countHostError) << "the host's handler is back in place";
    EXPECT_EQ(hostErrors, 0);
}

} // namespace windowtest
