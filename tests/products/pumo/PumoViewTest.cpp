// The ducker's editor layout in each mode: which widgets, in which order, where.
#include "kit/ui/Choice.h"
#include "kit/ui/Field.h"
#include "kit/ui/Knob.h"
#include "kit/ui/Toggles.h"
#include "kit/ui/View.h"
#include "products/pumo/Pumo.h"
#include "products/pumo/PumoParams.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using kit::ui::Rect;
using kit::ui::Widget;

const clap_plugin_descriptor descriptor{{1, 2, 6}, "io.qe4.pumo", "Pumo", "Melvo", "", "", "", "1.0.0", "", nullptr};

// "Field 03 Duck", "Knob depth", "Choice mode", "Toggle mute".
std::string describe(const Widget& widget) {
    if (const auto* field = dynamic_cast<const kit::ui::Field*>(&widget))
        return "Field " + field->numberText() + " " + field->title();
    if (const auto* knob = dynamic_cast<const kit::ui::Knob*>(&widget))
        return "Knob " + std::string(qop::pumoParams.at(*knob->paramId()).key);
    const auto* row = dynamic_cast<const kit::ui::KeyRow*>(&widget);
    if (!row || row->keys().empty())
        return "other";
    const std::string key(row->keys().front().param->key);
    return (dynamic_cast<const kit::ui::Toggle*>(row) ? "Toggle " : "Choice ") + key;
}

struct Placed {
    std::string widget;
    Rect bounds;
};

class PumoViewTest : public ::testing::Test {
protected:
    void build(int mode) {
        pumo.setParam(qop::Mode, mode);
        view.resetView({528, 640});
        pumo.buildView(view);
    }
    void expectLayout(const std::vector<Placed>& expected) const {
        ASSERT_EQ(view.widgets().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Widget& widget = *view.widgets()[i];
            const Rect& want = expected[i].bounds;
            EXPECT_EQ(describe(widget), expected[i].widget) << "widget " << i + 1;
            EXPECT_NEAR(widget.bounds.x, want.x, 0.01) << expected[i].widget;
            EXPECT_NEAR(widget.bounds.y, want.y, 0.01) << expected[i].widget;
            EXPECT_NEAR(widget.bounds.w, want.w, 0.01) << expected[i].widget;
            EXPECT_NEAR(widget.bounds.h, want.h, 0.01) << expected[i].widget;
        }
    }
    std::set<std::string> parameterKeys() const {
        std::set<std::string> keys;
        for (const auto& widget : view.widgets()) {
            if (const auto* row = dynamic_cast<const kit::ui::KeyRow*>(widget.get()))
                for (const kit::ui::KeyEntry& key : row->keys())
                    keys.insert(std::string(key.param->key));
            else if (const auto id = widget->paramId())
                keys.insert(std::string(qop::pumoParams.at(*id).key));
        }
        return keys;
    }

    testhost::TestHost host;
    qop::Pumo pumo{host.clapHost(), &descriptor};
    kit::ui::View view;
};

TEST_F(PumoViewTest, DuckModeShowsTheDuckingPanels) {
    build(0);
    expectLayout({
        {"Field 01 Mode", {16, 64, 496, 72}},
        {"Choice mode", {24, 90, 480, 32}},
        {"Field 02 Ducking", {16, 152, 496, 200}},
        {"Field 03 Duck", {16, 368, 360, 168}},
        {"Knob depth", {24, 437, 109.333f, 91}},
        {"Knob sensitivity", {141.333f, 437, 109.333f, 91}},
        {"Knob release", {258.667f, 437, 109.333f, 91}},
        {"Field 04 Output", {392, 368, 120, 168}},
        {"Toggle delta", {400, 394, 104, 32}},
        {"Knob mix", {400, 437, 104, 91}},
        {"Field 05 Listen To", {16, 552, 496, 72}},
        {"Choice source", {24, 578, 480, 32}},
    });
    EXPECT_EQ(parameterKeys(),
              (std::set<std::string>{"mode", "depth", "sensitivity", "release", "delta", "mix", "source"}));
}

TEST_F(PumoViewTest, SendModeShowsTheSendingPanel) {
    build(1);
    expectLayout({
        {"Field 01 Mode", {16, 64, 496, 72}},
        {"Choice mode", {24, 90, 480, 32}},
        {"Field 02 Sent", {16, 152, 496, 200}},
        {"Field 03 Send To", {16, 368, 496, 256}},
        {"Choice send_to", {24, 394, 480, 32}},
        {"Toggle mute", {24, 434, 480, 32}},
    });
    EXPECT_EQ(parameterKeys(), (std::set<std::string>{"mode", "send_to", "mute"}));
}

TEST_F(PumoViewTest, EveryWidgetKeepsTheMarginsInBothModes) {
    for (int mode : {0, 1, 0}) {
        build(mode);
        for (const auto& widget : view.widgets()) {
            const Rect& b = widget->bounds;
            EXPECT_GE(b.x, 16) << describe(*widget);
            EXPECT_LE(b.right(), 528 - 16 + 0.001) << describe(*widget);
            EXPECT_GE(b.y, 64) << describe(*widget);
            EXPECT_LE(b.bottom(), 640 - 16 + 0.001) << describe(*widget);
        }
    }
    EXPECT_EQ(view.widgets().size(), 12u) << "a rebuild replaces every widget";
}

} // namespace
