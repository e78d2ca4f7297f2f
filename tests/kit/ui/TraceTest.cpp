// The live display's two pictures: the waveform trace reading the engine's
// trace history, and the reduction curve reading its history of gains.
#include "kit/core/TraceHistory.h"
#include "kit/ui/Draw.h"
#include "kit/ui/ReductionCurve.h"
#include "kit/ui/WaveformTrace.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using kit::Rect;
using kit::ui::WaveformTrace;
using kittest::DrawCall;

// The current theme is process-wide: leave it as found.
class DuckTheme {
public:
    DuckTheme() { kit::ui::setCurrentTheme(kit::ui::findTheme("duck")); }
    ~DuckTheme() { kit::ui::setCurrentTheme(previous_); }
    DuckTheme(const DuckTheme&) = delete;
    DuckTheme& operator=(const DuckTheme&) = delete;

private:
    const kit::ui::Theme& previous_ = kit::ui::currentTheme();
};

class WaveformTraceTest : public ::testing::Test {
protected:
    // 16 frames a point, a point 1/1024 s: four points make a column exactly.
    void SetUp() override { history.prepare(16384.0); }

    // Points whose frames alternate between low and high.
    void feed(std::size_t points, float low, float high) {
        std::vector<float> frames(points * 16);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] = i % 2 == 0 ? low : high;
        history.feed(frames.data(), frames.data(), static_cast<std::uint32_t>(frames.size()), transport);
    }
    void feedLevel(std::size_t points, float level) { feed(points, level, level); }

    WaveformTrace::Column column(std::size_t fromNewest) const {
        return trace.columns()[WaveformTrace::columnCount - 1 - fromNewest];
    }
    void expectColumn(std::size_t fromNewest, float min, float max) const {
        EXPECT_EQ(column(fromNewest).min, min) << fromNewest << " from the newest";
        EXPECT_EQ(column(fromNewest).max, max) << fromNewest << " from the newest";
    }

    DuckTheme theme;
    kit::TraceHistory history;
    kit::Transport transport;
    WaveformTrace trace{history};
    kittest::RecordingCanvas canvas;
};

TEST_F(WaveformTraceTest, ColumnsOfA256thSecondGatherTheirPointsFromZero) {
    feedLevel(6, 0.5f);
    feedLevel(2, -0.25f);
    trace.update(0.016);
    expectColumn(0, -0.25f, 0.5f);
    expectColumn(1, 0.0f, 0.5f); // every column's range includes 0
    expectColumn(2, 0.0f, 0.0f);
    EXPECT_FALSE(trace.empty());

    feedLevel(3, 0.9f); // not yet a column's worth
    trace.update(0.016);
    expectColumn(0, -0.25f, 0.5f);
    feedLevel(1, 0.0f);
    trace.update(0.016);
    expectColumn(0, 0.0f, 0.9f);
    expectColumn(1, -0.25f, 0.5f);
}

TEST_F(WaveformTraceTest, CatchesUpAtOnceWithWhatArrivedWhileNotUpdated) {
    feedLevel(40, 0.5f);
    trace.update(0.016);
    feedLevel(4000, -0.5f); // a frozen Stage leaves its trace alone meanwhile
    trace.update(0.016);
    expectColumn(0, -0.5f, 0.0f);
    expectColumn(999, -0.5f, 0.0f);
    expectColumn(1000, 0.0f, 0.5f);
    expectColumn(1009, 0.0f, 0.5f);
    expectColumn(1010, 0.0f, 0.0f);
}

// Of a long history the trace takes exactly the newest 8191 points. That is
// 2047 columns and three points over, so the last three points (at 0.75) are
// still gathering; one point more and they make a column. Taking one point
// more or less would shift the columns' edges and put 0.75 in the newest.
TEST_F(WaveformTraceTest, ANewTraceTakesTheNewest8191Points) {
    feedLevel(8192 + 100 - 3, 0.25f);
    feedLevel(3, 0.75f);
    trace.update(0.016);
    expectColumn(0, 0.0f, 0.25f);
    feedLevel(1, 0.0f);
    trace.update(0.016);
    expectColumn(0, 0.0f, 0.75f);
}

TEST_F(WaveformTraceTest, StaysActiveWhileTheTransportPlaysThroughSilence) {
    EXPECT_FALSE(trace.isActive()) << "nothing written yet";
    feedLevel(8, 0.0f);
    trace.update(0.016);
    EXPECT_FALSE(trace.isActive()) << "silence, transport stopped";

    transport.playing = true;
    transport.tempo = 120;
    feedLevel(8, 0.0f);
    trace.update(0.016);
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(trace.isActive()) << "silence, transport playing";
    trace.drawLive(canvas.vg(), {0, 0, 300, 100}, 0.5f);
    EXPECT_TRUE(canvas.calls().empty());

    transport.playing = false;
    feedLevel(4, 0.5f);
    trace.update(0.016);
    EXPECT_TRUE(trace.isActive());
    feedLevel(4 * WaveformTrace::columnCount, 0.0f); // the sound scrolls out
    trace.update(0.016);
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(trace.isActive());
}

TEST_F(WaveformTraceTest, AFullScaleSquareFillsTopToBottomClampedAtTheEdges) {
    feed(4 * WaveformTrace::columnCount, -1.5f, 1.5f);
    trace.update(0.016);
    trace.drawLive(canvas.vg(), {10, 20, 300, 100}, 0.5f);
    const auto fills = canvas.fills();
    const auto strokes = canvas.strokes();
    ASSERT_EQ(fills.size(), 1u);
    ASSERT_EQ(strokes.size(), 1u);
    const Rect area = fills[0].bounds;
    EXPECT_EQ((std::vector{area.x, area.y, area.w, area.h}), (std::vector<float>{10, 20, 300, 100}));
    EXPECT_EQ(fills[0].rgb(), 0xE67DE3u);
    EXPECT_FLOAT_EQ(fills[0].alpha(), 0.28f);
    EXPECT_EQ(strokes[0].rgb(), 0xE67DE3u);
    EXPECT_FLOAT_EQ(strokes[0].alpha(), (0.6f * 0.5f + 0.4f) * 0.8f);
    EXPECT_EQ(strokes[0].strokeWidth, 1.0f);
}

// 1024 pixel columns: pixel j shows column j, so only the last one rises.
TEST_F(WaveformTraceTest, NewestColumnIsDrawnAtTheRightEdge) {
    feedLevel(4 * WaveformTrace::columnCount - 4, 0.0f);
    feedLevel(4, 0.5f);
    trace.update(0.016);
    trace.drawLive(canvas.vg(), {0, 0, 1023, 100}, 0.0f);
    const auto fills = canvas.fills();
    ASSERT_EQ(fills.size(), 1u);
    const Rect area = fills[0].bounds;
    EXPECT_EQ((std::vector{area.x, area.y, area.w, area.h}), (std::vector<float>{0, 25, 1023, 25}));
    const auto& outline = fills[0].outline;
    const auto raised = std::count_if(outline.begin(), outline.end(), [](kit::Point p) { return p.y < 50; });
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(std::any_of(outline.begin(), outline.end(), [](kit::Point p) { return p.x == 1023 && p.y == 25; }));
}

class ReductionCurveTest : public ::testing::Test {
protected:
    // 32 frames a point, and 33 points a little longer than a step: each step takes 33 whole points.
    static constexpr double sampleRate = 31679.0;
    static constexpr std::uint32_t pointsPerStep = 33;

    ReductionCurveTest() {
        gains.prepare(sampleRate);
        curve.readoutAnchor = {340, 26, 70, 22};
    }

    static float gainOf(float dB) { return std::pow(10.0f, -dB / 20.0f); }
    // Audio through which the engine's gain stood at gain.
    void feed(float gain, std::uint32_t points) {
        const std::vector<float> frames(points * gains.samplesPerPoint(), gain);
        gains.feed(frames.data(), frames.data(), static_cast<std::uint32_t>(frames.size()), {});
    }
    // A step of audio in which the engine reduced by dB, and a frame.
    void step(float dB) {
        feed(gainOf(dB), pointsPerStep);
        curve.animate(kit::ui::ReductionCurve::stepSeconds);
    }
    float newest() const { return curve.values().back(); }
    float fromNewest(std::size_t back) const { return curve.values()[curve.values().size() - 1 - back]; }
    // The readout is the last text drawn.
    DrawCall readoutText() {
        canvas.clear();
        curve.draw(canvas.vg());
        return canvas.texts().back();
    }

    DuckTheme theme;
    kit::TraceHistory gains;
    kit::ui::ReductionCurve curve{{10, 20, 400, 200}, gains, 36};
    kittest::RecordingCanvas canvas;
};

// The audio's time moves the curve, not the frames: a frame that spans
// several steps of audio gives each its own reduction.
TEST_F(ReductionCurveTest, StepsEveryThirtiethOfASecondOfAudioWithItsLargestReduction) {
    feed(gainOf(3), 20);
    curve.animate(0.5);
    EXPECT_EQ(newest(), 0.0f) << "no step of audio yet";
    feed(gainOf(1), pointsPerStep - 20);
    curve.animate(0.001);
    EXPECT_NEAR(newest(), 3.0f, 1e-4f);
    EXPECT_EQ(fromNewest(1), 0.0f);

    for (const float dB : {2.0f, 6.0f, 0.0f})
        feed(gainOf(dB), pointsPerStep);
    curve.animate(0.1);
    EXPECT_NEAR(fromNewest(3), 3.0f, 1e-4f);
    EXPECT_NEAR(fromNewest(2), 2.0f, 1e-4f);
    EXPECT_NEAR(fromNewest(1), 6.0f, 1e-4f);
    EXPECT_EQ(newest(), 0.0f);
    EXPECT_TRUE(curve.isAnimating());

    for (std::size_t i = 0; i < kit::ui::ReductionCurve::valueCount; ++i)
        step(0);
    EXPECT_FALSE(curve.isAnimating());
    feed(gainOf(0.5f), 1);
    EXPECT_TRUE(curve.isAnimating()) << "a reduction waits to be taken";
}

// Hosts tick editors at their own rates (Qtractor its LV2 editors every 66 ms):
// the same audio draws the same curve however often it is drawn.
TEST_F(ReductionCurveTest, DrawsTheSameCurveWhateverRateTheHostTicksAt) {
    kit::ui::ReductionCurve slow{{10, 20, 400, 200}, gains, 36};
    for (std::uint32_t point = 1; point <= 4 * pointsPerStep * 30; ++point) {
        // A hit every half second, and the gain's return from it.
        const std::uint32_t sinceHit = point % 500;
        feed(sinceHit < 10 ? gainOf(12) : gainOf(12 * std::exp(-static_cast<float>(sinceHit) / 50.0f)), 1);
        if (point % 16 == 0)
            curve.animate(0.016);
        if (point % 66 == 0)
            slow.animate(0.066);
    }
    curve.animate(0.016);
    slow.animate(0.066);
    EXPECT_EQ(slow.values(), curve.values());
}

TEST(ReductionCurveReadout, ShowsTenthsOfADecibelFromHalfATenth) {
    struct Case {
        float reduction;
        const char* text;
        bool lit;
    };
    for (const Case& c : {Case{0, "0.0 dB", false}, Case{0.04f, "0.0 dB", false}, Case{0.05f, "-0.1 dB", true},
                          Case{12.34f, "-12.3 dB", true}, Case{50, "-50.0 dB", true}}) {
        const auto readout = kit::ui::ReductionCurve::readout(c.reduction);
        EXPECT_EQ(readout.text, c.text) << c.reduction;
        EXPECT_EQ(readout.lit, c.lit) << c.reduction;
    }
}

TEST_F(ReductionCurveTest, ReadoutSitsLeftOfItsAnchorGreyUntilATwentiethDecibel) {
    step(0.04f);
    DrawCall text = readoutText();
    EXPECT_EQ(text.rgb(), 0x9B948Bu);
    EXPECT_EQ(text.glyphCount, 6) << "\"0.0 dB\"";
    EXPECT_NEAR(text.bounds.right(), 332.0f, 2.0f); // glyph quads carry a pixel of padding
    EXPECT_NEAR(text.bounds.y + text.bounds.h / 2, 37.0f, 2.0f);

    step(0.06f);
    text = readoutText();
    EXPECT_EQ(text.rgb(), 0xE67DE3u);
    EXPECT_EQ(text.glyphCount, 7) << "\"-0.1 dB\"";
}

// The plot runs from 21 below the top (0 dB) to 4 above the bottom (36 dB):
// y 41 to 216 here.
TEST_F(ReductionCurveTest, HangsFromTheTopAndStopsAtTheBottomEdge) {
    step(0);
    curve.draw(canvas.vg());
    const auto flat = canvas.strokes().back();
    EXPECT_EQ(flat.strokeWidth, 2.0f);
    EXPECT_FLOAT_EQ(flat.bounds.y, 40.0f);
    EXPECT_FLOAT_EQ(flat.bounds.h, 2.0f);
    EXPECT_EQ(flat.rgb(), 0xE67DE3u);

    canvas.clear();
    step(50);
    curve.draw(canvas.vg());
    const auto area = canvas.fills().front();
    EXPECT_EQ((std::vector{area.bounds.x, area.bounds.y, area.bounds.w, area.bounds.h}),
              (std::vector<float>{10, 41, 400, 175}));
    EXPECT_FLOAT_EQ(area.alpha(), 0.16f);
    EXPECT_EQ(kit::ui::ReductionCurve::readout(newest()).text, "-50.0 dB");
}

// Dips at both ends turn the 2-unit stroke nearly vertical there, and its
// ends stick out sideways: what shows of every drawing stays on the Stage.
TEST_F(ReductionCurveTest, DrawsNothingOutsideTheStage) {
    step(30);
    for (std::size_t i = 2; i < kit::ui::ReductionCurve::valueCount; ++i)
        step(0);
    step(30);
    curve.draw(canvas.vg());
    const Rect stage{10, 20, 400, 200};
    for (const DrawCall& call : canvas.calls()) {
        const Rect clip = call.scissor.value_or(call.bounds);
        const float left = std::max(call.bounds.x, clip.x);
        const float right = std::min(call.bounds.right(), clip.right());
        const float top = std::max(call.bounds.y, clip.y);
        const float bottom = std::min(call.bounds.bottom(), clip.bottom());
        EXPECT_GE(left, stage.x);
        EXPECT_LE(right, stage.right());
        EXPECT_GE(top, stage.y);
        EXPECT_LE(bottom, stage.bottom());
    }
}

TEST_F(ReductionCurveTest, GridLinesEveryTwelveDecibelsWithinTheRange) {
    curve.draw(canvas.vg());
    const DrawCall grid = canvas.strokes().front();
    EXPECT_EQ(grid.pathCount, 3);
    EXPECT_EQ(grid.rgb(), 0x2F2B28u);
    EXPECT_FLOAT_EQ(grid.bounds.y, 99.0f); // round(12 / 36 * 175 + 41) + 0.5, widened by half a unit
    EXPECT_FLOAT_EQ(grid.bounds.bottom(), 217.0f);
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 4u); // "-12", "-24", "-36" and the readout
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].glyphCount, 3);
        EXPECT_EQ(texts[i].rgb(), 0x9B948Bu);
        EXPECT_NEAR(texts[i].bounds.x, 18.0f, 1.5f);
    }

    kit::ui::ReductionCurve narrow{{10, 20, 400, 200}, gains, 30};
    canvas.clear();
    narrow.draw(canvas.vg());
    EXPECT_EQ(canvas.strokes().front().pathCount, 2);
}

TEST_F(ReductionCurveTest, ExplainsItselfAsTheProductSaysAndLetsClicksThrough) {
    EXPECT_FALSE(curve.isInteractive());
    EXPECT_FALSE(curve.help());
    curve.explanation = kit::ui::Help{"Ducking", "How far down."};
    const auto help = curve.help();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->title, "Ducking");
    EXPECT_EQ(help->text, "How far down.");
}

} // namespace
