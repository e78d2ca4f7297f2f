// The header's buttons: help overlay on and off, zoom steps; and how it draws them.
#include "kit/ui/Header.h"
#include "kit/ui/Draw.h"
#include "kit/ui/View.h"
#include "tests/host/TestHost.h"
#include "tests/kit/ui/ControlTestPlugin.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kit::Point;
using kit::ui::Header;

// The members build on each other in the order they are declared: the plugin needs the host, and
// the header needs the plugin and the view. Reordering them would use one before it exists.
class HeaderTest : public ::testing::Test {
protected:
    void click(Point pos, bool doubleClick = false) {
        view.pointerDown(pos, false, doubleClick);
        view.pointerUp();
    }
    Point centre(kit::Rect button) const { return {button.x + button.w / 2, button.y + button.h / 2}; }

    testhost::TestHost host;
    kittest::ControlTestPlugin plugin{host.clapHost()};
    kit::ui::View view{{528, 640}};
    Header& header = view.add<Header>(plugin, view, kit::Rect{0, 0, 528, 48});
};

TEST(HeaderZoom, StepsPastTheCurrentZoomAndStartsOver) {
    struct Case {
        double current;
        double next;
    };
    // A zoom just short of a step counts as being on it: 0.745 goes to 1.0, not to 0.75, and 1.995
    // starts over. A value between steps, such as 1.2, goes up to the next one, and anything past
    // the last step returns to 0.75.
    const Case cases[] = {{0.75, 1.0}, {1.0, 1.5},   {1.5, 2.0},    {2.0, 0.75}, {1.2, 1.5},
                          {0.5, 0.75}, {0.745, 1.0}, {1.995, 0.75}, {3.0, 0.75}};
    for (const Case& c : cases)
        EXPECT_EQ(Header::nextZoom(c.current), c.next) << c.current;
}

TEST_F(HeaderTest, ZoomButtonStepsThePluginsZoomOncePerPairOfClicks) {
    const kit::Rect zoom = header.zoomButton();
    // The button ends at 456 + 56 = 512, 16 before the header's right edge, with 8 above and below
    // it in the height of 48.
    EXPECT_EQ((std::vector{zoom.x, zoom.y, zoom.w, zoom.h}), (std::vector<float>{456, 8, 56, 32}));
    plugin.setZoom(2.0);
    click(centre(zoom));
    EXPECT_EQ(plugin.zoom(), 0.75);
    plugin.setZoom(1.2);
    click(centre(zoom));
    click(centre(zoom), true); // the second of a quick pair is a double click
    // The first click takes 1.2 to 1.5. Had the double click counted too, this would be 2.0.
    EXPECT_EQ(plugin.zoom(), 1.5);
    click({300, 24}); // neither button
    EXPECT_EQ(plugin.zoom(), 1.5);
}

TEST_F(HeaderTest, HelpButtonTogglesTheOverlayAndClosesAMenu) {
    const kit::Rect help = header.helpButton();
    // It ends at 448, which leaves a gap of 8 before the zoom button.
    EXPECT_EQ((std::vector{help.x, help.y, help.w, help.h}), (std::vector<float>{416, 8, 32, 32}));
    EXPECT_FALSE(header.help());
    click(centre(help));
    EXPECT_TRUE(view.helpShown());
    EXPECT_EQ(view.helpTarget(), nullptr);
    click(centre(help)); // the header has no help, so it takes clicks while the overlay is shown
    EXPECT_FALSE(view.helpShown());

    view.openMenu(kit::MenuItems{kit::MenuItem::actionItem("Item", [] {})}, {100, 100});
    ASSERT_TRUE(view.menuOpen());
    // Goes to the header directly, so the result does not depend on how the view routes a press
    // while a menu is open.
    header.pointerDown(centre(help), false);
    EXPECT_TRUE(view.helpShown());
    EXPECT_FALSE(view.menuOpen());
}

class HeaderDrawTest : public HeaderTest {
protected:
    // The current theme is process-wide: leave it as found.
    void SetUp() override { kit::ui::setCurrentTheme(kit::ui::findTheme("duck")); }
    void TearDown() override { kit::ui::setCurrentTheme(previousTheme); }

    // Bound while the fixture is constructed, which GoogleTest does before SetUp, so it refers to
    // the theme in use before the switch.
    const kit::ui::Theme& previousTheme = kit::ui::currentTheme();
    kittest::RecordingCanvas canvas;
};

TEST_F(HeaderDrawTest, HelpKeyLitWhileShownZoomInPercent) {
    // Picks the fills that share the button's x, y and width, in drawing order. The last of them
    // lies on top, which is why the checks look at back().
    const auto faceColours = [&](kit::Rect button) {
        std::vector<std::uint32_t> colours;
        for (const kittest::DrawCall& fill : canvas.fills())
            if (fill.bounds.x == button.x && fill.bounds.y == button.y && fill.bounds.w == button.w)
                colours.push_back(fill.rgb());
        return colours;
    };
    view.setHelpShown(true);
    header.draw(canvas.vg());
    EXPECT_EQ(faceColours(header.helpButton()).back(), 0xE67DE3u);
    EXPECT_EQ(faceColours(header.zoomButton()).back(), 0x2A2724u);
    const auto texts = canvas.texts();
    ASSERT_FALSE(texts.empty());
    // The space counts as a glyph. The zoom label is the last text the header draws.
    EXPECT_EQ(texts.back().glyphCount, 5) << "\"100 %\"";

    // Without this the calls of the first draw would stay in the list and mix with those of the
    // second.
    canvas.clear();
    view.setHelpShown(false);
    // The header is drawn without the view moving a pointer, so both the hover flag and the hover
    // position are set by hand.
    header.hovered = true;
    header.hover(centre(header.zoomButton()));
    header.draw(canvas.vg());
    EXPECT_EQ(faceColours(header.helpButton()).back(), 0x2A2724u);
    // Hovering lightens only the button under the pointer; the help button above is back to its
    // idle colour.
    EXPECT_EQ(faceColours(header.zoomButton()).back(), 0x34302Cu);
}

} // namespace
