// The editor window on a real X server: embedding, drawing, redraw rules,
// zoom, rebuilds, and input sent to its native window as the X server would.
#include "kit/ui/Window.h"
#include "kit/core/Plugin.h"
#include "kit/ui/View.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

// Xlib after our own headers: it defines macros such as None and Status.
#include "tests/kit/ui/XDisplay.h"

#include <X11/keysym.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using kit::ui::Point;
using kit::ui::Rect;

const clap_plugin_descriptor probeDescriptor{{1, 2, 6}, "test.probe",        "Probe", "Melvo", "", "", "",
                                             "0.3",     "Probes the window", nullptr};

const std::array<kit::ParamInfo, 1> probeParams{{
    {0, "level", "Level", kit::ParamUnit::Percent, 0, 100, 50, {}, false, false, "Level help", false},
}};

struct ProbeLog {
    int builds = 0;
    std::vector<Point> presses;
    int doubleClicks = 0;
    std::vector<std::string> commits;
    bool animating = false;
    bool editable = false;
};

// Fills the editor below the header; bound to the plug-in's one parameter.
class Probe final : public kit::ui::Widget {
public:
    Probe(Rect area, ProbeLog& log) : Widget(area), log_(log) {}

    void draw(NVGcontext*) override {}
    bool isAnimating() const override { return log_.animating; }
    std::optional<std::uint32_t> paramId() const override { return 0; }
    void pointerDown(Point pos, bool) override { log_.presses.push_back(pos); }
    void doubleClick() override { ++log_.doubleClicks; }
    bool wantsTextEdit(Point) const override { return log_.editable; }
    std::string editText() const override { return "12"; }
    void commitEdit(const std::string& text) override { log_.commits.push_back(text); }

private:
    ProbeLog& log_;
};

class ProbePlugin final : public kit::Plugin {
public:
    explicit ProbePlugin(const clap_host* host) : kit::Plugin(host, &probeDescriptor, probeParams) {}

    void activate(double) override {}
    void process(kit::ProcessBlock&) override {}
    kit::EditorSize editorSize() const override { return {200, 100}; }
    void buildView(kit::ui::View& view) override {
        ++log.builds;
        view.add<Probe>(Rect{0, 48, 200, 52}, log);
    }
    int viewVariant() const override { return variant; }

    ProbeLog log;
    int variant = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kittest::useXvfbDisplay())
            GTEST_SKIP() << "no X display";
        hostWindow.emplace();
        plugin.openEditor();
    }
    void TearDown() override { plugin.closeEditor(); }

    kit::ui::Window& window() { return *plugin.editor(); }
    ::Window child() const { return hostWindow->child(); }

    bool tickUntil(const std::function<bool()>& done, int tries = 1000) {
        return kittest::within(
            tries, [this] { window().tick(); }, done);
    }

    // Embedded, shown and drawn once.
    void open(double zoom = 1.0) {
        plugin.setZoom(zoom);
        ASSERT_TRUE(window().setParent(hostWindow->clapWindow()));
        window().show();
        ASSERT_TRUE(tickUntil([this] { return window().frameCount() > 0; }));
    }

    // Ticks until no frame has been drawn for a while: the exposures of mapping are over.
    void settle() {
        int quiet = 0;
        int frames = window().frameCount();
        tickUntil([&] {
            quiet = window().frameCount() == frames ? quiet + 1 : 0;
            frames = window().frameCount();
            return quiet >= 10;
        });
    }

    void send(XEvent event, long mask) {
        Display* display = hostWindow->display();
        event.xany.display = display;
        event.xany.window = child();
        XSendEvent(display, child(), True, mask, &event);
        XFlush(display);
    }

    // A press and a release of button 1 (left) or 3 (right) at a pixel, at a server time in ms.
    void click(unsigned button, int x, int y, Time time) {
        XEvent event{};
        event.xbutton.root = DefaultRootWindow(hostWindow->display());
        event.xbutton.same_screen = True;
        event.xbutton.button = button;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.time = time;
        event.type = ButtonPress;
        send(event, ButtonPressMask);
        event.type = ButtonRelease;
        send(event, ButtonReleaseMask);
    }

    void key(KeySym symbol, unsigned state = 0) {
        XEvent event{};
        event.xkey.root = DefaultRootWindow(hostWindow->display());
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(hostWindow->display(), symbol);
        event.xkey.state = state;
        event.type = KeyPress;
        send(event, KeyPressMask);
        event.type = KeyRelease;
        send(event, KeyReleaseMask);
    }

    testhost::TestHost host;
    ProbePlugin plugin{host.clapHost()};
    std::optional<kittest::HostWindow> hostWindow;
};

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
    EXPECT_FALSE(geometry.viewable);

    window().show();
    EXPECT_TRUE(tickUntil([this] { return window().frameCount() > 0; }));
    EXPECT_TRUE(hostWindow->childGeometry().viewable);
    EXPECT_NE(hostWindow->focus(), child()) << "showing must not take the keyboard";

    window().hide();
    EXPECT_TRUE(tickUntil([this] { return !window().isVisible(); }));
    EXPECT_FALSE(hostWindow->childGeometry().viewable);
}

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
    for (int i = 0; i < 20; ++i)
        window().tick();
    // Every tick, or every second one while frames are slow.
    EXPECT_GE(window().frameCount() - before, 10);
}

TEST_F(WindowTest, ZoomResizesTheNativeWindowAndAsksTheHost) {
    open();
    plugin.setZoom(1.5);
    EXPECT_EQ(window().pixelWidth(), 300u);
    EXPECT_EQ(window().pixelHeight(), 150u);
    ASSERT_FALSE(host.resizeRequests.empty());
    EXPECT_EQ(host.resizeRequests.back(), (testhost::TestHost::Size{300, 150}));
    EXPECT_TRUE(tickUntil([this] {
        const kittest::HostWindow::Geometry geometry = hostWindow->childGeometry();
        return geometry.width == 300u && geometry.height == 150u;
    }));
}

TEST_F(WindowTest, RebuildsWhenTheViewVariantChangesEvenWhileHidden) {
    window().tick();
    EXPECT_EQ(plugin.log.builds, 1);
    plugin.variant = 1;
    window().tick();
    EXPECT_EQ(plugin.log.builds, 2);
    EXPECT_EQ(window().view().widgets().size(), 2u);
}

TEST_F(WindowTest, PressesArriveInViewUnitsAndPairIntoDoubleClicks) {
    open(2.0);
    click(Button1, 40, 120, 1000);
    click(Button1, 46, 120, 1300); // 0.3 s later, 3 units away: a double click
    click(Button1, 46, 120, 1600); // a third press starts over
    ASSERT_TRUE(tickUntil([this] { return plugin.log.presses.size() == 2; }));
    EXPECT_FLOAT_EQ(plugin.log.presses[0].x, 20);
    EXPECT_FLOAT_EQ(plugin.log.presses[0].y, 60);
    EXPECT_FLOAT_EQ(plugin.log.presses[1].x, 23);
    EXPECT_EQ(plugin.log.doubleClicks, 1);
    EXPECT_NE(hostWindow->focus(), child()) << "a plain click leaves the keyboard with the host";

    click(Button1, 46, 120, 2000);
    click(Button1, 56, 120, 2100); // 5 units away: two presses
    ASSERT_TRUE(tickUntil([this] { return plugin.log.presses.size() == 4; }));
    EXPECT_EQ(plugin.log.doubleClicks, 1);
}

TEST_F(WindowTest, CtrlZUndoesCtrlYAndCtrlShiftZRedo) {
    open();
    plugin.beginChange();
    plugin.setParam(0, 80.0);
    plugin.finishChange();

    key(XK_z, ControlMask);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 50.0; }));
    key(XK_y, ControlMask);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 80.0; }));
    key(XK_z, ControlMask);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 50.0; }));
    key(XK_z, ControlMask | ShiftMask);
    ASSERT_TRUE(tickUntil([this] { return plugin.params().get(0) == 80.0; }));
}

// Nothing owns the clipboard on a fresh display: asking for its text then
// raises an X error, which under Xlib's default handler ends the process.
TEST_F(WindowTest, AValueEditHoldsTheKeyboardUntilItEndsAndPastesNothingFromAnEmptyClipboard) {
    open();
    plugin.log.editable = true;
    click(Button1, 20, 70, 1000);
    click(Button1, 20, 70, 1100);
    ASSERT_TRUE(tickUntil([this] { return window().view().editing() && hostWindow->focus() == child(); }));

    key(XK_v, ControlMask);
    for (int i = 0; i < 20; ++i)
        window().tick();
    EXPECT_EQ(window().view().editTextBuffer(), "12");

    key(XK_Return);
    ASSERT_TRUE(tickUntil([this] { return !window().view().editing(); }));
    EXPECT_EQ(plugin.log.commits, (std::vector<std::string>{"12"}));
    EXPECT_EQ(hostWindow->focus(), hostWindow->handle()) << "the keyboard goes back to the host";
}

TEST_F(WindowTest, CtrlVPastesTheClipboardIntoAValueEditAsTypedText) {
    open();
    plugin.log.editable = true;
    click(Button1, 20, 70, 1000);
    click(Button1, 20, 70, 1100);
    ASSERT_TRUE(tickUntil([this] { return window().view().editing(); }));
    hostWindow->ownClipboard("3,25 and thirty-three more characters!");

    key(XK_v, ControlMask);
    const auto step = [this] {
        window().tick();
        hostWindow->serveClipboard();
    };
    // The first 16 printable characters, the comma as a point.
    EXPECT_TRUE(kittest::within(1000, step, [this] { return window().view().editTextBuffer() == "3.25 and thirty-"; }))
        << window().view().editTextBuffer();
}

TEST_F(WindowTest, ARightClickOpensTheParameterMenuUntilEscape) {
    open();
    click(Button3, 20, 70, 1000);
    ASSERT_TRUE(tickUntil([this] { return window().view().menuOpen() && hostWindow->focus() == child(); }));
    key(XK_Escape);
    ASSERT_TRUE(tickUntil([this] { return !window().view().menuOpen(); }));
    EXPECT_EQ(hostWindow->focus(), hostWindow->handle());
}

} // namespace
