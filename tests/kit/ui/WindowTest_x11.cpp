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

// Pugl reports no focus changes on X11: the editor has to notice itself
// that a click into the host took the keyboard away.
TEST_F(WindowTest, AValueEditCommitsWhenTheKeyboardGoesToTheHostAndTakesItAgainNextTime) {
    open();
    plugin.log.editable = true;
    const auto startEdit = [this](unsigned long timeMs) {
        hostWindow->click(kittest::Button::Left, 20, 70, timeMs);
        hostWindow->click(kittest::Button::Left, 20, 70, timeMs + 100);
        return tickUntil([this] { return window().view().editing() && hostWindow->focus() == child(); });
    };
    ASSERT_TRUE(startEdit(1000));
    hostWindow->focusHost();
    ASSERT_TRUE(tickUntil([this] { return !window().view().editing(); }));
    EXPECT_EQ(plugin.log.commits, (std::vector<std::string>{"12"}));
    EXPECT_TRUE(startEdit(5000)) << "a second edit takes the keyboard again";
}

TEST_F(WindowTest, HidingGivesTheKeyboardBackToTheHost) {
    open();
    hostWindow->click(kittest::Button::Right, 20, 70, 1000);
    ASSERT_TRUE(tickUntil([this] { return window().view().menuOpen() && hostWindow->focus() == child(); }));
    window().hide();
    EXPECT_EQ(hostWindow->focus(), hostWindow->handle());
}

} // namespace windowtest
