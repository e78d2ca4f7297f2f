// The recording back end itself: what widget tests rely on it to report.
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingCanvasTest, ReportsScissorAndTransform) {
    kittest::RecordingCanvas canvas;
    NVGcontext* vg = canvas.vg();
    nvgTranslate(vg, 100, 50);
    nvgScale(vg, 2, 2);
    // The scissor is given in local units: 100 + 2 * 10 = 120 and 50 + 2 * 10 = 70, with the size
    // doubled to 40 x 60.
    nvgScissor(vg, 10, 10, 20, 30);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 5, 5);
    nvgFill(vg);
    nvgResetScissor(vg);
    // Filling does not use up the path, so this records the same rectangle again, now without a
    // scissor.
    nvgFill(vg);

    const auto fills = canvas.fills();
    ASSERT_EQ(fills.size(), 2u);
    ASSERT_TRUE(fills[0].scissor.has_value());
    EXPECT_FLOAT_EQ(fills[0].scissor->x, 120);
    EXPECT_FLOAT_EQ(fills[0].scissor->y, 70);
    EXPECT_FLOAT_EQ(fills[0].scissor->w, 40);
    EXPECT_FLOAT_EQ(fills[0].scissor->h, 60);
    EXPECT_FLOAT_EQ(fills[0].bounds.x, 100);
    EXPECT_FLOAT_EQ(fills[0].bounds.w, 10);
    EXPECT_FALSE(fills[1].scissor.has_value());

    canvas.endFrame();
    EXPECT_EQ(canvas.flushCount(), 1);
}

} // namespace
