/*
 * Delays stereo audio in power-of-two rings and finds a detector level for the delayed frames.
 * push writes a chunk at written_ and opens a new run wherever the timeline position starts, stops
 * or jumps. pull reads the chunk that lies delay_ frames behind and uses the runs to turn frame
 * counts back into positions, whose peaks it looks up only then. Each pull must follow a push of
 * the same number of frames, since it works out its place from written_.
 */
#include "products/pumo/engine/LookaheadLine.h"

#include "products/pumo/dsp/DetectorLevels.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace qop {

void LookaheadLine::prepare(std::uint32_t delay) {
    delay_ = delay;
    // Room for the delay and one chunk; a run per chunk at most.
    const std::uint64_t capacity = std::bit_ceil(std::uint64_t{delay} + maxChunkFrames);
    left_.assign(capacity, 0.0f);
    right_.assign(capacity, 0.0f);
    levels_.assign(capacity, 0.0f);
    // A power-of-two size lets a mask do the wrapping: a delay of 512 plus 256 gives 768, rounded
    // up to 1024, so the mask is 1023.
    mask_ = capacity - 1;
    runs_.assign(capacity + 1, Run{});
    runs_.resize(std::bit_ceil(runs_.size()));
    runMask_ = runs_.size() - 1;
    reset();
}

void LookaheadLine::reset() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    std::fill(levels_.begin(), levels_.end(), 0.0f);
    oldestRun_ = 0;
    runCount_ = 1;
    // One run without a position is there from the start, so push can look at the newest run
    // without testing for an empty queue.
    runs_[0] = Run{};
    // Counts the delay's silence as already pushed: after a first push of 256 frames, pull starts
    // at frame 0, the first silent one.
    written_ = delay_;
}

void LookaheadLine::addRun(std::uint64_t firstFrame, std::optional<std::int64_t> position) {
    if (runCount_ == runs_.size()) // cannot happen with chunks of at least a frame
        return;
    runs_[(oldestRun_ + runCount_) & runMask_] = Run{firstFrame, position};
    ++runCount_;
}

std::uint64_t LookaheadLine::runEnd(std::size_t index) const {
    // The newest run has no end yet; the maximum leaves pull's chunk size as the only limit.
    return index + 1 < runCount_ ? runAt(index + 1).firstFrame : std::numeric_limits<std::uint64_t>::max();
}

void LookaheadLine::copyIn(std::vector<float>& ring, const float* in, std::uint64_t to, std::uint32_t frames) {
    const auto start = static_cast<std::size_t>(to & mask_);
    // A copy that meets the ring's end goes on at its start: 256 frames from slot 1000 of 1024
    // split into 24 and 232.
    const std::size_t first = std::min<std::size_t>(frames, ring.size() - start);
    std::copy_n(in, first, ring.begin() + static_cast<std::ptrdiff_t>(start));
    std::copy_n(in + first, frames - first, ring.begin());
}

void LookaheadLine::copyOut(const std::vector<float>& ring, float* out, std::uint64_t from,
                            std::uint32_t frames) const {
    const auto start = static_cast<std::size_t>(from & mask_);
    const std::size_t first = std::min<std::size_t>(frames, ring.size() - start);
    std::copy_n(ring.begin() + static_cast<std::ptrdiff_t>(start), first, out);
    std::copy_n(ring.begin(), frames - first, out + first);
}

void LookaheadLine::push(const float* left, const float* right, const float* levels, std::uint32_t frames,
                         std::optional<std::int64_t> position) {
    const Run& newest = runAt(runCount_ - 1);
    // A run from frame 512 at position 1000 expects 1256 once written_ is 768; any other position,
    // as after a loop or a jump, opens a new run.
    const bool continues =
        position
            ? newest.position && *newest.position + static_cast<std::int64_t>(written_ - newest.firstFrame) == *position
            : !newest.position;
    if (!continues)
        addRun(written_, position);
    copyIn(left_, left, written_, frames);
    copyIn(right_, right, written_, frames);
    if (levels)
        copyIn(levels_, levels, written_, frames);
    written_ += frames;
}

std::uint32_t LookaheadLine::pull(float* left, float* right, float* levels, std::uint32_t frames,
                                  const PositionedPeaks& peaks) {
    std::uint64_t frame = written_ - frames - delay_;
    const auto leadIn =
        static_cast<std::uint32_t>(frame < delay_ ? std::min<std::uint64_t>(delay_ - frame, frames) : 0);
    copyOut(left_, left, frame, frames);
    copyOut(right_, right, frame, frames);
    while (levels && frames > 0) {
        // A run is over once the next one starts at or before the frame being read.
        while (runCount_ > 1 && runAt(1).firstFrame <= frame) {
            oldestRun_ = (oldestRun_ + 1) & runMask_;
            --runCount_;
        }
        const Run& run = runAt(0);
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(runEnd(0) - frame, frames));
        if (!run.position) {
            copyOut(levels_, levels, frame, count);
        } else {
            std::int64_t position = *run.position + static_cast<std::int64_t>(frame - run.firstFrame);
            for (std::uint32_t done = 0; done < count;) {
                const std::int64_t k = bus::peakOf(position);
                // Stops at the peak's edge or the run's: if a peak were 64 frames, position 100 in
                // peak 1 would leave 28 frames.
                const auto inPeak = static_cast<std::uint32_t>(
                    std::min<std::int64_t>((k + 1) * bus::framesPerPeak - position, count - done));
                // No sender holds this position: the newest peaks, delayed with the audio.
                if (const std::optional<float> peak = peaks.peakAt(k))
                    fillLevel(levels + done, inPeak, detectorLevel(*peak));
                else
                    copyOut(levels_, levels + done, frame + done, inPeak);
                done += inPeak;
                position += inPeak;
            }
        }
        levels += count;
        frame += count;
        frames -= count;
    }
    return leadIn;
}

} // namespace qop
