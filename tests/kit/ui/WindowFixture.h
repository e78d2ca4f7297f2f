/*
 * Runs an editor window inside a host window and notes what reaches the one widget below its
 * header. SetUp makes the host window and opens the editor unparented; open() then embeds, shows
 * and draws it, and tests drive it by ticking. Widget and plug-in share one log: calls are
 * recorded there, and its flags steer the widget's answers.
 */
#pragma once

// An editor window on the test desktop around a probe plug-in whose one
// widget records what reaches it.
#include "kit/plugin/Plugin.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "tests/host/HostWindow.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace windowtest {

using kit::Point;
using kit::Rect;

// The view's help texts are checked against this name, description and version, so change them
// together.
const clap_plugin_descriptor probeDescriptor{{1, 2, 6}, "test.probe",        "Probe", "Melvo", "", "", "",
                                             "0.3",     "Probes the window", nullptr};

const std::array<kit::ParamInfo, 1> probeParams{{
    {0, "level", "Level", kit::ParamUnit::Percent, 0, 100, 50, {}, false, false, "Level help", false},
}};

// Belongs to the plug-in rather than the widget, so the records outlive a view rebuild. The three
// flags are read at each call, so a test can flip them while the editor is open.
struct ProbeLog {
    int builds = 0;
    std::vector<Point> presses;
    int doubleClicks = 0;
    std::vector<std::string> commits;
    std::vector<kit::ui::FileList> drops;
    bool animating = false;
    bool editable = false;
    bool takesFiles = false;
};

// Fills the editor below the header; bound to the plug-in's one parameter.
class Probe final : public kit::ui::Widget {
public:
    Probe(Rect area, ProbeLog& log) : Widget(area), log_(log) {}

    void draw(NVGcontext*) override {}
    bool isAnimating() const override { return log_.animating; }
    std::optional<std::uint32_t> paramId() const override { return 0; }
    // The second press of a pair arrives as doubleClick() instead: three quick clicks leave two
    // presses and one double click.
    void pointerDown(Point pos, bool) override { log_.presses.push_back(pos); }
    void doubleClick() override { ++log_.doubleClicks; }
    bool wantsTextEdit(Point) const override { return log_.editable; }
    std::string editText() const override { return "12"; }
    void commitEdit(const std::string& text) override { log_.commits.push_back(text); }
    bool acceptsFilesHere(const kit::ui::FileList&) const override { return log_.takesFiles; }
    void dropFiles(const kit::ui::FileList& files) override { log_.drops.push_back(files); }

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
        // The header takes the top 48 units, and 48 + 52 fills the height of 100.
        view.add<Probe>(Rect{0, 48, 200, 52}, log);
    }
    int viewVariant() const override { return variant; }

    ProbeLog log;
    int variant = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kittest::haveDesktop())
            GTEST_SKIP() << "no desktop";
        hostWindow.emplace();
        plugin.openEditor();
    }
    // Also runs after a skip or a test that closed the editor itself. Closing here comes before
    // hostWindow, declared last, is destroyed.
    void TearDown() override { plugin.closeEditor(); }

    kit::ui::Window& window() { return *plugin.editor(); }
    std::uintptr_t child() const { return hostWindow->child(); }

    // Ticks before each check, so done never sees the state before the first tick.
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
            // A new frame restarts the count: frame counts 3, 4, 4 give quiet 0, 0, 1 when
            // starting from 3.
            quiet = window().frameCount() == frames ? quiet + 1 : 0;
            frames = window().frameCount();
            return quiet >= 10;
        });
    }

    testhost::TestHost host;
    // Built from host, which must stay declared above it.
    ProbePlugin plugin{host.clapHost()};
    std::optional<kittest::HostWindow> hostWindow;
};

} // namespace windowtest
