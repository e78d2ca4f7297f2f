// The editor on X screens of every depth, each on a server of its own: it asks
// for whatever colour a screen gives with OpenGL 3.3, in the screen's own
// visual where there is one, and an 8-bit screen, which offers no OpenGL, is
// refused without an X error.
#include "tests/host/OwnXServer.h"
#include "tests/products/pumo/EditorFixture.h"

// Xlib after our own headers: it defines macros such as None and Status.
#include <X11/Xlib.h>

#include <memory>
#include <ostream>
#include <string>

namespace editortest {

namespace {

struct Screen {
    int depth;
    int windowDepth; // the editor's window's; 0: refused
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.depth << "-bit";
}

// The server and its display come before the editor, which connects at create.
struct OwnScreen {
    explicit OwnScreen(int depth)
        : server({"-noreset", "-screen", "0", "1280x1024x" + std::to_string(depth)}),
          display("DISPLAY", server.display().value_or("")) {}

    kittest::OwnXServer server;
    testhost::ScopedVariable display;
};

class EditorScreenTest : protected OwnScreen, public EditorTest, public ::testing::WithParamInterface<Screen> {
protected:
    EditorScreenTest() : OwnScreen(GetParam().depth) {}

    void SetUp() override {
        if (!server.display())
            GTEST_SKIP() << "Xvfb did not start";
        ASSERT_NE(gui(), nullptr);
    }

    int windowDepth() const {
        const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(nullptr), &XCloseDisplay);
        XWindowAttributes attributes{};
        if (!connection ||
            !XGetWindowAttributes(connection.get(), static_cast<::Window>(hostWindow->child()), &attributes))
            return -1;
        return attributes.depth;
    }
};

TEST_P(EditorScreenTest, OpensAndDrawsWhereTheScreenOffersOpenGl) {
    const DrawnFrames frames;
    ASSERT_TRUE(create());
    hostWindow.emplace();
    const clap_window parent = hostWindow->clapWindow();
    if (GetParam().windowDepth == 0) {
        EXPECT_FALSE(gui()->set_parent(plugin.get(), &parent));
        EXPECT_EQ(hostWindow->childCount(), 0u);
        destroy();
        return;
    }
    ASSERT_TRUE(gui()->set_parent(plugin.get(), &parent));
    ASSERT_TRUE(gui()->show(plugin.get()));
    tickUntilDrawn(frames);
    EXPECT_TRUE(frames.newest().loaded());
    EXPECT_TRUE(hostWindow->childGeometry().viewable);
    EXPECT_EQ(windowDepth(), GetParam().windowDepth);
    destroy();
}

INSTANTIATE_TEST_SUITE_P(Depths, EditorScreenTest,
                         // The screen's own visual where it has OpenGL; a 15-bit screen has it on 32-bit ones only.
                         ::testing::Values(Screen{8, 0}, Screen{15, 32}, Screen{16, 16}, Screen{24, 24},
                                           Screen{30, 30}),
                         [](const ::testing::TestParamInfo<Screen>& screen) {
                             return "Depth" + std::to_string(screen.param.depth);
                         });

} // namespace

} // namespace editortest
