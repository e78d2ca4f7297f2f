#pragma once

#include "products/pumo/bus/DuckBus.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qop {

// The ducker's lookahead: its input, delayed by a fixed number of frames,
// with the detector levels of the delayed frames. Frames that came with a
// timeline position take the positioned peaks of their positions when they
// leave the line, by then complete; frames without one take the level given
// when they entered it. Audio thread, but for prepare.
class LookaheadLine {
public:
    // The most frames one push and pull take.
    static constexpr std::uint32_t maxChunkFrames = 256;

    // Allocates for a delay of delay frames and empties the line.
    void prepare(std::uint32_t delay);
    // Silence in, no levels, no positions: as after prepare.
    void reset();

    // Frames go in: their audio, their levels where they have no position (or
    // null), and the position of the first, if any.
    void push(const float* left, const float* right, const float* levels, std::uint32_t frames,
              std::optional<std::int64_t> position);
    // As many frames come out, delayed, with the level of each (where levels
    // is not null: a line whose frames went in without levels gives audio
    // alone). Returns how many of them, from the first, are the silence
    // before the first frame that went in: a ducker starts on the frame after
    // them, as it would without the delay.
    std::uint32_t pull(float* left, float* right, float* levels, std::uint32_t frames, const PositionedPeaks& peaks);

private:
    // Frames of the line from firstFrame on follow one another on the
    // timeline from position, or have none.
    struct Run {
        std::uint64_t firstFrame = 0;
        std::optional<std::int64_t> position;
    };

    void addRun(std::uint64_t firstFrame, std::optional<std::int64_t> position);
    const Run& runAt(std::size_t index) const { return runs_[(oldestRun_ + index) & runMask_]; }
    std::uint64_t runEnd(std::size_t index) const;
    void copyOut(const std::vector<float>& ring, float* out, std::uint64_t from, std::uint32_t frames) const;
    void copyIn(std::vector<float>& ring, const float* in, std::uint64_t to, std::uint32_t frames);

    std::uint32_t delay_ = 0;
    std::vector<float> left_;
    std::vector<float> right_;
    std::vector<float> levels_;
    std::uint64_t mask_ = 0;
    std::vector<Run> runs_{1};
    std::size_t runMask_ = 0;
    std::size_t oldestRun_ = 0;
    std::size_t runCount_ = 1;
    std::uint64_t written_ = 0; // frames pushed, counting the delay's silence
};

} // namespace qop
