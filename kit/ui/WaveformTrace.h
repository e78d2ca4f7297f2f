#pragma once

#include "kit/ui/FeedWatch.h"
#include "kit/ui/Trace.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kit {
class TraceHistory;
}

namespace kit::ui {

// The last four seconds of audio as a filled min/max envelope, the newest on
// the right, read from a trace history that the audio thread writes.
class WaveformTrace final : public Trace {
public:
    struct Column {
        float min = 0.0f;
        float max = 0.0f;
    };
    static constexpr std::size_t columnCount = 1024;
    static constexpr double columnSeconds = 1.0 / 256.0;

    explicit WaveformTrace(const TraceHistory& history) : history_(history), feed_(history) {}

    void update(double dt) override;
    bool isActive() const override;
    bool isFed() const override { return feed_.fed(); }
    void drawLive(NVGcontext* vg, Rect rect, float glow) const override;
    void drawTrail(NVGcontext*, Rect, float) override {}
    bool leavesTrails() const override { return false; }

    // Oldest first; every column's range includes 0.
    const std::array<Column, columnCount>& columns() const { return columns_; }
    bool empty() const { return empty_; }

private:
    void take(float min, float max, double seconds);
    void pushColumn();
    // The extremes of the columns pixel j of width pixels stands for.
    Column pixelRange(std::size_t j, std::size_t width) const;

    const TraceHistory& history_;
    FeedWatch feed_;
    std::array<Column, columnCount> columns_{};
    std::uint64_t nextPoint_ = 0;
    float runMin_ = 0.0f;
    float runMax_ = 0.0f;
    double columnTime_ = 0.0;
    bool empty_ = true;
};

} // namespace kit::ui
