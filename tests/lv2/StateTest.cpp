// The state through LV2: the CLAP module's state text, byte for byte, kept
// by a host's lilv snapshot with the port values, and standing against
// ports the host had not set.
#include "products/pumo/tables/PumoParams.h"
#include "tests/lv2/Lv2Host.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <string>

namespace {

using lv2test::Instance;

// Everything away from its default, the editor's values included.
const std::string projectText = "kit-state 1\n"
                                "mode=0\n"
                                "depth=-20.5\n"
                                "sensitivity=62.25\n"
                                "release=300\n"
                                "source=0\n"
                                "send_to=2\n"
                                "mute=1\n"
                                "mix=75\n"
                                "delta=0\n"
                                "lookahead=0\n"
                                "ui.zoom=1.5\n"
                                "ui.glow=1\n"
                                "ui.trails=0\n";

class Lv2StateTest : public pumotest::ModuleTest {
protected:
    pumotest::UniqueBus bus{"lv2-state"};

    // The ports a host would show for projectText.
    static void setPorts(Instance& lv2) {
        lv2.control(qop::Depth) = -20.5f;
        lv2.control(qop::Sensitivity) = 62.25f;
        lv2.control(qop::Release) = 300;
        lv2.control(qop::Source) = 0;
        lv2.control(qop::SendTo) = 2;
        lv2.control(qop::Mute) = 1;
        lv2.control(qop::Mix) = 75;
    }
};

TEST_F(Lv2StateTest, SavesTheClapModulesStateTextByteForByte) {
    Instance lv2;
    ASSERT_EQ(lv2.restoreText("kit-state 1\nui.zoom=1.5\nui.glow=1\nui.trails=0\n"), 0);
    lv2.run(64);
    setPorts(lv2); // the host moves every port after the restore
    lv2.run(64);
    ASSERT_TRUE(load(projectText));
    EXPECT_EQ(saved(), projectText);
    EXPECT_EQ(lv2.savedText(), projectText);
    EXPECT_EQ(lv2.savedType(), LV2_ATOM__String);
}

TEST_F(Lv2StateTest, AHostsSnapshotRestoresTheSameTextAndPortsInANewInstance) {
    Instance before;
    ASSERT_EQ(before.restoreText(projectText), 0);
    setPorts(before);
    before.run(64);
    const std::string snapshot = before.lilvSnapshot();

    Instance after;
    after.restoreLilvSnapshot(snapshot);
    after.run(64);
    EXPECT_EQ(after.savedText(), projectText);
    EXPECT_EQ(after.control(qop::Depth), -20.5f);
    EXPECT_EQ(after.control(qop::SendTo), 2.0f);
}

// A host that runs no block while its transport stands (Qtractor) saves a
// state text that has not seen its newest port values; its snapshot holds
// them, and they win when it is restored.
TEST_F(Lv2StateTest, PortsMovedWhileNoBlockRanSurviveTheHostsSnapshot) {
    Instance before;
    setPorts(before);
    const std::string snapshot = before.lilvSnapshot();

    Instance after;
    after.restoreLilvSnapshot(snapshot);
    after.run(64);
    const std::string text = after.savedText();
    EXPECT_NE(text.find("\ndepth=-20.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsend_to=2\n"), std::string::npos) << text;
}

// A host may restore the state and leave its ports as they were: the state's
// values stand until the host moves a port. One that sets its ports after the
// restore (lilv restores the state, then the port values kept with it) has
// its ports taken: they may be newer than a state saved while no block ran.
TEST_F(Lv2StateTest, RestoredValuesStandUntilTheHostMovesAPort) {
    Instance lv2;
    lv2.run(64);
    ASSERT_EQ(lv2.restoreText(projectText), 0);
    lv2.run(64);
    lv2.run(64);
    EXPECT_EQ(lv2.savedText(), projectText);

    lv2.control(qop::Depth) = -6;
    lv2.run(64);
    const std::string moved = lv2.savedText();
    EXPECT_NE(moved.find("\ndepth=-6\n"), std::string::npos) << moved;
    EXPECT_NE(moved.find("\nrelease=300\n"), std::string::npos) << moved;

    EXPECT_NE(lv2.restoreText("not a state text"), 0);
    EXPECT_EQ(lv2.savedText(), moved);

    ASSERT_EQ(lv2.restoreText(projectText), 0);
    lv2.control(qop::Mix) = 50;
    lv2.run(64);
    const std::string portsAfter = lv2.savedText();
    EXPECT_NE(portsAfter.find("\nmix=50\n"), std::string::npos) << portsAfter;
    EXPECT_NE(portsAfter.find("\ndepth=-20.5\n"), std::string::npos) << portsAfter;
}

// A host may restore the state before it connects the control ports, whose
// buffers then hold the defaults: the ports are as the host left them, so
// the state's values stand, in whichever order restore and connect come.
TEST_F(Lv2StateTest, RestoredValuesStandWhetherThePortsAreConnectedBeforeOrAfter) {
    const std::string restored = "kit-state 1\ndepth=-30\nrelease=400\n";
    const struct {
        const char* order;
        bool connectedAtRestore;
        bool blockBeforeConnect;
    } cases[] = {
        {"connect, restore", true, false},
        {"restore, connect", false, false},
        {"restore, a block, connect", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Instance lv2;
        ASSERT_EQ(lv2.control(qop::Depth), -12.0f);
        ASSERT_EQ(lv2.control(qop::Release), 150.0f);
        lv2.connectControls(c.connectedAtRestore);
        ASSERT_EQ(lv2.restoreText(restored), 0);
        if (c.blockBeforeConnect)
            lv2.run(64);
        lv2.connectControls(true);
        lv2.run(64);
        lv2.run(64);
        const std::string text = lv2.savedText();
        EXPECT_NE(text.find("\ndepth=-30\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nrelease=400\n"), std::string::npos) << text;
    }
}

} // namespace
