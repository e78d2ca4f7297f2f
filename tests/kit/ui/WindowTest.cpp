// The editor window on the test desktop: embedding, drawing, redraw rules,
// zoom, rebuilds, and input sent to its native window as the window system
// would. Each platform's own cases are in WindowTest_x11.cpp and WindowTest_win.cpp.
#include "tests/kit/ui/WindowFixture.h"

#include <chrono>
#include <thread>

namespace windowtest {

using kittest::Button;
using kittest::ctrl;
using kittest::Key;
using kittest::shift;

// No setParent and no tick here: opening the editor builds the view, while the native window waits
// for a parent.
TEST_F(WindowTest, StartsWithTheProductsViewAndHelpTexts) {
    const kit::ui::View& view = window().view();
    EXPECT_FLOAT_EQ(view.size().x, 200);
    EXPECT_FLOAT_EQ(view.size().y, 100);
    EXPECT_EQ(plugin.log.builds, 1);
    ASSERT_EQ(view.widgets().size(), 2u); // the header, then the product's widgets
    EXPECT_FLOAT_EQ(view.widgets()[0]->bounds.w, 200);
    EXPECT_FLOAT_EQ(view.widgets()[0]->bounds.h, 48);
    EXPECT_EQ(view.helpTexts.name, "Probe");
    EXPECT_EQ(view.helpTexts.description, "Probes the window");
    EXPECT_EQ(view.helpTexts.version, "0.3");
    EXPECT_EQ(view.helpTexts.credit, "Melvo by Mr. qop");
    EXPECT_FALSE(window().isRealized());
}

TEST_F(WindowTest, EmbedsAtTheHostWindowsOriginAndDrawsOnceShown) {
    ASSERT_TRUE(window().setParent(hostWindow->clapWindow()));
    EXPECT_TRUE(window().isRealized());
    EXPECT_TRUE(window().hasGraphics()); // OpenGL 3.3, every entry point, NanoVG
    EXPECT_FALSE(window().setParent(hostWindow->clapWindow())) << "a realized window cannot move";
    kittest::HostWindow::Geometry geometry = hostWindow->childGeometry();
    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    EXPECT_EQ(geometry.width, 200u);
    EXPECT_EQ(geometry.height, 100u);
    // Embedding alone does not map the child. Only show() makes it viewable.
    EXPECT_FALSE(geometry.viewable);

    window().show();
    EXPECT_TRUE(tickUntil([this] { return window().frameCount() > 0; }));
    EXPECT_TRUE(hostWindow->childGeometry().viewable);
    EXPECT_NE(hostWindow->focus(), child()) << "showing must not take the keyboard";

    window().hide();
    // Hiding may need some ticks to be noticed, so the state is waited for before the geometry is
    // read.
    EXPECT_TRUE(tickUntil([this] { return !window().isVisible(); }));
    EXPECT_FALSE(hostWindow->childGeometry().viewable);
}

// The child window goes with its parent, so these ticks and the close work on an editor whose
// native window no longer exists.
TEST_F(WindowTest, SurvivesTheHostWindowGoingFirst) {
    open();
    hostWindow->destroyWindow();
    for (int i = 0; i < 5; ++i)
        window().tick();
    plugin.closeEditor();
    EXPECT_EQ(plugin.editor(), nullptr);
}

TEST_F(WindowTest, RedrawsOnlyWhenSomethingChanged) {
    open();
    settle();
    const int idle = window().frameCount();
    for (int i = 0; i < 20; ++i)
        window().tick();
    EXPECT_EQ(window().frameCount(), idle) << "nothing changed, nothing drawn";

    plugin.params().set(0, 75.0); // host automation
    EXPECT_TRUE(tickUntil([&] { return window().frameCount() == idle + 1; }, 3));

    plugin.log.animating = true;
    const int before = window().frameCount();
    for (int i = 0; i < 20; ++i) {
        window().tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(16)); // as the CLAP timer ticks
    }
    // Every tick, or about 30 a second (every second tick) while frames are slow.
    EXPECT_GE(window().frameCount() - before, 9);
}

TEST_F(WindowTest, ZoomResizesTheNativeWindowAndAsksTheHost) {
    open();
    plugin.setZoom(1.5);
    // 200 x 100 units at 1.5 are 300 x 150 pixels. The window's own size and the request to the
    // host are there at once; the native window's size is waited for below.
    EXPECT_EQ(window().pixelWidth(), 300u);
    EXPECT_EQ(window().pixelHeight(), 150u);
    ASSERT_FALSE(host.resizeRequests.empty());
    EXPECT_EQ(host.resizeRequests.back(), (testhost::TestHost::Size{300, 150}));
    EXPECT_TRUE(tickUntil([this] {
        const kittest::HostWindow::Geometry geometry = hostWindow->childGeometry();
        return geometry.width == 300u && geometry.height == 150u;
    }));
}

// open() is not called, so the window is neither embedded nor shown. The first tick shows that an
// unchanged variant rebuilds nothing.
TEST_F(WindowTest, RebuildsWhenTheViewVariantChangesEvenWhileHidden) {
    window().tick();
    EXPECT_EQ(plugin.log.builds, 1);
    plugin.variant = 1;
    window().tick();
    EXPECT_EQ(plugin.log.builds, 2);
    // Still the header and one probe: a rebuild replaces the old widgets instead of adding to
    // them.
    EXPECT_EQ(window().view().widgets().size(), 2u);
}

TEST_F(WindowTest, PressesArriveInViewUnitsAndPairIntoDoubleClicks) {
    open(2.0);
    // Positions are in pixels: at zoom 2, (40, 120) is (20, 60) in view units, inside the probe's
    // area. The last argument is the event's time in ms, so pairing does not depend on how fast
    // the test runs.
    hostWindow->click(Button::Left, 40, 120, 1000);
    hostWindow->click(Button::Left, 46, 120, 1300); // 0.3 s later, 3 units away: a double click
    hostWindow->click(Button::Left, 46, 120, 1600); // a third press starts over
    // Three clicks log two presses, because the second arrives as a double click instead. The
    // press at x = 23 is therefore the third click.
    ASSERT_TRUE(tickUntil([this] { return plugin.log.presses.size() == 2; }));
    EXPECT_FLOAT_EQ(plugin.log.presses[0].x, 20);
    EXPECT_FLOAT_EQ(plugin.log.presses[0].y, 60);
    EXPECT_FLOAT_EQ(plugin.log.presses[1].x, 23);
    EXPECT_EQ(plugin.log.doubleClicks, 1);
    EXPECT_NE(hostWindow->focus(), child()) << "a plain click leaves the keyboard with the host";

    // Same place, but 400 ms after the click at 1600: too late to pair, so it is a press of its
    // own.
    hostWindow->click(Button::Left, 46, 120, 2000);
    // Only 100 ms later, so here the distance alone prevents the pair: 10 pixels at zoom 2 are 5
    // units.
    hostWindow->click(Button::Left, 56, 120, 2100); // 5 units away: two presses
    ASSERT_TRUE(tickUntil([this] { return plugin.log.presses.size() == 4; }));
    EXPECT_EQ(plugin.log.doubleClicks, 1);
}

TEST_F(WindowTest, CtrlZUndoesCtrlYAndCtrlShiftZRedo) {
    open();
    // The change from 50 to 80 is bracketed by begin and finish, which makes it one step to undo.
    plugin.beginChange();
    plugin.setParam(0, 80.0);
    plugin.finishChange();

    hostWindow->key(Key::Z, ctrl);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 50.0; }));
    hostWindow->key(Key::Y, ctrl);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 80.0; }));
    // Goes back to 50 first. Otherwise the value would already be 80 and the redo below would
    // prove nothing.
    hostWindow->key(Key::Z, ctrl);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 50.0; }));
    hostWindow->key(Key::Z, ctrl | shift);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 80.0; }));
}

// Nothing owns the clipboard on a fresh display: asking for its text then
// raises an X error, which under Xlib's default handler ends the process.
TEST_F(WindowTest, AValueEditHoldsTheKeyboardUntilItEndsAndPastesNothingFromAnEmptyClipboard) {
    open();
    plugin.log.editable = true;
    // Two clicks 100 ms apart on the probe make the double click that opens the edit, since
    // editable is set.
    hostWindow->click(Button::Left, 20, 70, 1000);
    hostWindow->click(Button::Left, 20, 70, 1100);
    // Focus is waited for as well as the edit, so that the keys sent next find the editor holding
    // the keyboard.
    ASSERT_TRUE(tickUntil([this] { return window().view().editing() && hostWindow->focus() == child(); }));

    hostWindow->key(Key::V, ctrl);
    // That nothing is pasted cannot be waited for, so 20 ticks give a wrong paste time to show up.
    // The buffer must still hold the probe's editText.
    for (int i = 0; i < 20; ++i)
        window().tick();
    EXPECT_EQ(window().view().editTextBuffer(), "12");

    hostWindow->key(Key::Return);
    ASSERT_TRUE(tickUntil([this] { return !window().view().editing(); }));
    EXPECT_EQ(plugin.log.commits, (std::vector<std::string>{"12"}));
    EXPECT_EQ(hostWindow->focus(), hostWindow->handle()) << "the keyboard goes back to the host";
}

TEST_F(WindowTest, CtrlVPastesTheClipboardIntoAValueEditAsTypedText) {
    open();
    plugin.log.editable = true;
    hostWindow->click(Button::Left, 20, 70, 1000);
    hostWindow->click(Button::Left, 20, 70, 1100);
    ASSERT_TRUE(tickUntil([this] { return window().view().editing(); }));
    hostWindow->ownClipboard("3,25 and thirty-three more characters!");

    hostWindow->key(Key::V, ctrl);
    // On X11 the clipboard's owner has to answer the editor's request, and both live on this
    // thread. Each step therefore lets the editor run and then the host window; ticking alone
    // would never bring the text.
    const auto step = [this] {
        window().tick();
        hostWindow->handleEvents();
    };
    // The first 16 printable characters, the comma as a point.
    EXPECT_TRUE(kittest::within(1000, step, [this] { return window().view().editTextBuffer() == "3.25 and thirty-"; }))
        << window().view().editTextBuffer();
}

// Some hosts size the editor's window later than asked, or on their own, and
// the window system need not expose a resized window.
TEST_F(WindowTest, RedrawsWhenTheHostResizesItsWindow) {
    open();
    // Keeps the resize from causing an exposure, which would bring a redraw by itself and hide a
    // missing one.
    hostWindow->keepChildPictureOnResize();
    settle();
    const int frames = window().frameCount();
    // Smaller than the 200 x 100 window in both directions, so no new area is uncovered.
    hostWindow->resizeChild(150, 80);
    EXPECT_TRUE(tickUntil([&] { return window().frameCount() > frames; }));
}

TEST_F(WindowTest, ARightClickOpensTheParameterMenuUntilEscape) {
    open();
    // The menu belongs to the parameter the probe names in paramId().
    hostWindow->click(Button::Right, 20, 70, 1000);
    ASSERT_TRUE(tickUntil([this] { return window().view().menuOpen() && hostWindow->focus() == child(); }));
    hostWindow->key(Key::Escape);
    ASSERT_TRUE(tickUntil([this] { return !window().view().menuOpen(); }));
    // Checked without further ticks: the keyboard must be back with the host by the time the menu
    // reads as closed.
    EXPECT_EQ(hostWindow->focus(), hostWindow->handle());
}

} // namespace windowtest
