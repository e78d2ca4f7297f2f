// The editor through VST3: an IPlugView that embeds the editor window in the
// host's, ticks on the host's run loop, and takes its size and the host's
// content scale through the plug-in frame.
#include "tests/host/HostWindow.h"
#include "tests/vst3_host/Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vst3test::Plugin;

// Owns the reference that create_view hands out and gives it back at the end of the scope. Declare
// it after the Plugin it comes from: locals are destroyed in reverse order, so the view is
// released while the plug-in still exists.
struct View {
    explicit View(const Plugin& plugin) : view(plugin.controller()->create_view(plugin.controllerObject(), "editor")) {}
    // create_view returns null for a name it doesn't know, and then there is no reference to give
    // back.
    ~View() {
        if (view)
            vst3test::release(view);
    }
    // A copy would release the same reference a second time.
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    // Reaches the function table only. These are C-style calls, so the view itself still has to be
    // passed as the first argument.
    v3_plugin_view* operator->() const { return v3_cpp_obj(view); }

    // A failing get_size is recorded without ending the test, and the rectangle starts as zeros.
    v3_view_rect size() const {
        v3_view_rect rect{};
        EXPECT_EQ(v3_cpp_obj(view)->get_size(view, &rect), V3_OK);
        return rect;
    }

    v3_plugin_view** view;
};

TEST(Vst3EditorTest, LivesInTheHostsWindowAndSizesThroughItsFrame) {
    if (!kittest::haveDesktop())
        GTEST_SKIP() << "no desktop";
    Plugin plugin;
    View view(plugin);
    ASSERT_NE(view.view, nullptr);
    EXPECT_EQ(plugin.controller()->create_view(plugin.controllerObject(), "something else"), nullptr);
    EXPECT_EQ(view->is_platform_type_supported(view.view, V3_VIEW_PLATFORM_TYPE_NATIVE), V3_OK);
    EXPECT_NE(view->is_platform_type_supported(view.view, V3_VIEW_PLATFORM_TYPE_NSVIEW), V3_OK);
    // Taken before the view is attached, at the scale it starts with. The child window and the
    // doubled size are both measured against it.
    const v3_view_rect size = view.size();
    ASSERT_GT(size.right, 0);
    ASSERT_GT(size.bottom, 0);

    vst3test::PlugFrame frame;
    // The frame comes before attached, because the view registers its timer with the frame's run
    // loop while attaching.
    ASSERT_EQ(view->set_frame(view.view, frame.frame()), V3_OK);
    kittest::HostWindow host;
    ASSERT_EQ(view->attached(view.view, reinterpret_cast<void*>(host.handle()), V3_VIEW_PLATFORM_TYPE_NATIVE), V3_OK);
    if (vst3test::editorTicksOnRunLoop()) {
        ASSERT_EQ(frame.timers.size(), 1u);
        EXPECT_EQ(frame.timers[0].second, 16u);
    }
    // Being viewable is not enough: the child must also have exactly the size the view reported.
    const auto shown = [&] {
        const kittest::HostWindow::Geometry geometry = host.childGeometry();
        return geometry.viewable && geometry.width == static_cast<unsigned>(size.right) &&
               geometry.height == static_cast<unsigned>(size.bottom);
    };
    // Mapping and sizing a window take several event rounds, so each step runs the plug-in's loop
    // and then the host's events until the condition holds or the limit is reached.
    EXPECT_TRUE(kittest::within(
        500,
        [&] {
            vst3test::runHostLoopOnce(frame);
            host.handleEvents();
        },
        shown));

    // The host's scale multiplies the editor's size, asked of the host through
    // the frame; the zoom the project keeps stays as it was.
    const std::string state = plugin.state();
    // The query adds a reference of its own, released below once the scale is set.
    auto** scale = vst3test::query<v3_plugin_view_content_scale>(view.view, v3_plugin_view_content_scale_iid);
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(v3_cpp_obj(scale)->set_content_scale_factor(scale, 2.0f), V3_OK);
    vst3test::release(scale);
    EXPECT_EQ(plugin.state(), state);
    ASSERT_EQ(frame.resizes.size(), 1u);
    // One unit of slack allows for rounding: a width of 401 may be asked for as 801 to 803.
    EXPECT_NEAR(frame.resizes[0].right, 2 * size.right, 1);
    EXPECT_NEAR(frame.resizes[0].bottom, 2 * size.bottom, 1);
    // No slack here: the view must report the very width it asked the frame for.
    EXPECT_EQ(view.size().right, frame.resizes[0].right);
    EXPECT_TRUE(kittest::within(
        500,
        [&] {
            vst3test::runHostLoopOnce(frame);
            host.handleEvents();
        },
        [&] { return host.childGeometry().width == static_cast<unsigned>(frame.resizes[0].right); }));

    ASSERT_EQ(view->removed(view.view), V3_OK);
    EXPECT_TRUE(frame.timers.empty());
    // Only the host's events are handled here. With its timer gone the editor gets no more ticks,
    // so the child window must already be destroyed by removed itself.
    EXPECT_TRUE(kittest::within(
        50, [&] { host.handleEvents(); }, [&] { return host.childCount() == 0; }));
}

// A click on Listen To "Sidechain" (Listen To is A by default) reaches the
// host as one gesture on its component handler.
TEST(Vst3EditorTest, EditsReachTheHostsComponentHandler) {
    if (!kittest::haveDesktop())
        GTEST_SKIP() << "no desktop";
    constexpr int sidechainX = 30; // the Listen To choice "Sidechain", in view units at zoom 1
    constexpr int sidechainY = 554;
    constexpr v3_param_id source = 4;
    Plugin plugin;
    vst3test::ComponentHandler handler;
    ASSERT_EQ(plugin.controller()->set_component_handler(plugin.controllerObject(), handler.handler()), V3_OK);
    View view(plugin);
    vst3test::PlugFrame frame;
    view->set_frame(view.view, frame.frame());
    kittest::HostWindow host;
    ASSERT_EQ(view->attached(view.view, reinterpret_cast<void*>(host.handle()), V3_VIEW_PLATFORM_TYPE_NATIVE), V3_OK);
    const auto turn = [&] {
        vst3test::runHostLoopOnce(frame);
        host.handleEvents();
    };
    // A click sent before the child is viewable would not reach the editor.
    ASSERT_TRUE(kittest::within(500, turn, [&] { return host.childGeometry().viewable; }));
    host.click(kittest::Button::Left, sidechainX, sidechainY);
    // Waits for at least three edits, then checks for exactly three, so a surplus edit fails the
    // test as surely as a missing one.
    ASSERT_TRUE(kittest::within(500, turn, [&] { return handler.edits.size() >= 3; }));
    ASSERT_EQ(handler.edits.size(), 3u);
    // The gesture must arrive in order: begin, one value, end.
    EXPECT_EQ(handler.edits[0].kind, 'b');
    EXPECT_EQ(handler.edits[1].kind, 'p');
    EXPECT_EQ(handler.edits[1].value, 0.0);
    EXPECT_EQ(handler.edits[2].kind, 'e');
    for (const auto& edit : handler.edits)
        EXPECT_EQ(edit.id, source);
    // The controller must hold the same value it reported to the host.
    EXPECT_EQ(plugin.controller()->get_parameter_normalised(plugin.controllerObject(), source), 0.0);
    view->removed(view.view);
}

// A host may show the editor, close it and show it again in another window.
TEST(Vst3EditorTest, OpensAgainAfterItWasRemoved) {
    if (!kittest::haveDesktop())
        GTEST_SKIP() << "no desktop";
    Plugin plugin;
    View view(plugin);
    vst3test::PlugFrame frame;
    view->set_frame(view.view, frame.frame());
    // Plugin, view and frame last through both rounds, while the host window is new in each, so
    // the second attach meets a different parent.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kittest::HostWindow host;
        ASSERT_EQ(view->attached(view.view, reinterpret_cast<void*>(host.handle()), V3_VIEW_PLATFORM_TYPE_NATIVE),
                  V3_OK);
        EXPECT_TRUE(kittest::within(
            500,
            [&] {
                vst3test::runHostLoopOnce(frame);
                host.handleEvents();
            },
            [&] { return host.childGeometry().viewable; }));
        // Detaches before the round's host window is destroyed at the closing brace, which leaves
        // the view free to be attached again.
        ASSERT_EQ(view->removed(view.view), V3_OK);
    }
}

} // namespace
