// Which frames capture mode writes, counted without a window.
#include "kit/capture/CaptureState.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kit::capture::CaptureState;
using kit::capture::FrameState;
using Paths = std::vector<std::string>;

// Every variable set, each to a short name of its own; a test may unset some.
class CaptureStateTest : public ::testing::Test {
protected:
    // The lookup reads the fixture's map at the moment it is called, so a test can change
    // variables after make() and see which of them are read late. The state must not outlive the
    // fixture, because the lambda captures this.
    CaptureState make() {
        return CaptureState([this](const char* name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            if (found == variables.end())
                return std::nullopt;
            return found->second;
        });
    }

    // Draws frames with the same state; the frames that wrote something, by number, with their paths.
    std::map<int, Paths> draw(CaptureState& state, int frames, FrameState shown = {}) {
        std::map<int, Paths> written;
        for (int i = 0; i < frames; ++i) {
            // Numbering starts at 1 and carries on across draw calls, so the expected keys count
            // from the start of the test unless it resets frameCount.
            ++frameCount;
            if (Paths paths = state.frameDrawn(frameCount, shown); !paths.empty())
                written[frameCount] = paths;
        }
        return written;
    }

    // KIT_SHOT_FRAMES and KIT_SHOT_PLAIN are absent here, so writesFrames and drawsPlain are false
    // until a test supplies them.
    std::map<std::string, std::string> variables{{"KIT_SHOT", "shot"},          {"KIT_SHOT_MENU", "menu"},
                                                 {"KIT_SHOT_HELP", "help"},     {"KIT_SHOT_EDIT", "edit"},
                                                 {"KIT_SHOT_LAYOUT", "layout"}, {"KIT_SHOT_LOGO", "logo"}};
    int frameCount = 0;
};

TEST_F(CaptureStateTest, WritesTheSeventyFifthFrameOnly) {
    CaptureState state = make();
    EXPECT_FALSE(state.writesFrames());
    EXPECT_FALSE(state.drawsPlain());
    EXPECT_EQ(draw(state, 200), (std::map<int, Paths>{{75, {"shot"}}}));
}

TEST_F(CaptureStateTest, PicturesEachOverlayOnItsSecondFrameAndAgainWhenItReopens) {
    variables.erase("KIT_SHOT");
    CaptureState state = make();
    const struct {
        FrameState shown;
        const char* path;
    } cases[] = {
        {{.menuOpen = true}, "menu"},
        {{.helpShown = true}, "help"},
        {{.editing = true}, "edit"},
    };
    // Frames 1 to 3 are drawn closed, the overlay opens on 4 and is pictured on 5. It stays open
    // to 53 without a second picture, closes on 54, reopens on 55 and is pictured again on 56. The
    // last closed frame keeps the next case from starting with an overlay already open.
    for (const auto& overlay : cases) {
        SCOPED_TRACE(overlay.path);
        frameCount = 0;
        EXPECT_TRUE(draw(state, 3).empty());
        EXPECT_EQ(draw(state, 50, overlay.shown), (std::map<int, Paths>{{5, {overlay.path}}}));
        EXPECT_TRUE(draw(state, 1).empty()); // closed
        EXPECT_EQ(draw(state, 3, overlay.shown), (std::map<int, Paths>{{56, {overlay.path}}}));
        EXPECT_TRUE(draw(state, 1).empty());
    }
}

TEST_F(CaptureStateTest, OneFrameCanBeWrittenToSeveralFilesAndUnsetVariablesWriteNothing) {
    variables.erase("KIT_SHOT_HELP");
    CaptureState state = make();
    // The next three frames are 74 to 76, so the second frame with the editor open is 75, the same
    // one KIT_SHOT picks. Help also reaches its second frame there, but has no path.
    draw(state, 73, {.menuOpen = true});
    EXPECT_EQ(draw(state, 3, {.helpShown = true, .editing = true}), (std::map<int, Paths>{{75, {"shot", "edit"}}}));
}

TEST_F(CaptureStateTest, PicturesTheLayoutOnTheFirstFrameAfterARebuildAndThirtyNineFramesLater) {
    CaptureState state = make();
    // Erased after make() on purpose: frame 75 falls within the first hundred and must write
    // nothing, which shows that this path is looked up when the frame is drawn.
    variables.erase("KIT_SHOT");
    EXPECT_TRUE(draw(state, 100).empty()); // nothing armed yet
    state.viewRebuilt();
    EXPECT_EQ(draw(state, 200), (std::map<int, Paths>{{101, {"layout"}}, {140, {"layout"}}}));
    // A second rebuild part way through starts the count again.
    state.viewRebuilt();
    // These are frames 301 to 310. Had the count not restarted, a picture would be due at 340 (301
    // + 39); the map below has 311 and 350 instead.
    draw(state, 10);
    state.viewRebuilt();
    EXPECT_EQ(draw(state, 100), (std::map<int, Paths>{{311, {"layout"}}, {350, {"layout"}}}));
}

TEST_F(CaptureStateTest, WritesEveryFrameToTheDirectoryAndDrawsPlainAsReadWhenTheWindowWasMade) {
    variables = {{"KIT_SHOT_FRAMES", "/tmp/frames"}, {"KIT_SHOT_PLAIN", "1"}};
    CaptureState state = make();
    variables.clear(); // read once: a later change does not matter
    EXPECT_TRUE(state.writesFrames());
    EXPECT_TRUE(state.drawsPlain());
    const std::map<int, Paths> written = draw(state, 12);
    ASSERT_EQ(written.size(), 12u);
    // The frame number is padded to five digits, which keeps the names in frame order when sorted
    // as text.
    EXPECT_EQ(written.at(1), Paths{"/tmp/frames/frame-00001.png"});
    EXPECT_EQ(written.at(12), Paths{"/tmp/frames/frame-00012.png"});
}

TEST_F(CaptureStateTest, AsksForTheLogoOnlyAtTheFirstFrameWithADrawingContext) {
    CaptureState state = make();
    EXPECT_EQ(state.logoPrefix(), "logo");
    // The first call uses up the request, so the second gets nothing although the variable is
    // still set.
    EXPECT_EQ(state.logoPrefix(), std::nullopt);
    variables.erase("KIT_SHOT_LOGO");
    CaptureState without = make();
    EXPECT_EQ(without.logoPrefix(), std::nullopt);
    variables["KIT_SHOT_LOGO"] = "late";
    // Asking while the variable was unset used up the request too, so a value set later is not
    // picked up.
    EXPECT_EQ(without.logoPrefix(), std::nullopt);
}

} // namespace
