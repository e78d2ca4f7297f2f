/*
 * Reads several track sources in step into one block of its own, with zeros after the end of the
 * shorter ones. Each read overwrites that block, so a caller must be done with block() before
 * reading on.
 */
#include "tools/render/SessionInput.h"

#include "tools/render/RenderHost.h"

#include <algorithm>
#include <stdexcept>

namespace render {

namespace {

// The rest of the block is silence.
std::size_t readPadded(TrackSource& source, StereoSignal& block, std::size_t frames) {
    const std::size_t read = source.read(block, frames);
    const auto count = static_cast<std::ptrdiff_t>(frames);
    // Without this the block would keep samples of the one before: if 200 of 512 frames were read,
    // 200 to 511 become zero.
    std::fill(block.left.begin() + static_cast<std::ptrdiff_t>(read), block.left.begin() + count, 0.0f);
    std::fill(block.right.begin() + static_cast<std::ptrdiff_t>(read), block.right.begin() + count, 0.0f);
    return read;
}

} // namespace

SessionTracks SessionTracks::silence(std::size_t duckCount, std::size_t frames) {
    return {StereoSignal::silence(frames), std::vector(duckCount, StereoSignal::silence(frames))};
}

// block_ takes its size from ducks_, which is declared before it and so already filled; the
// parameter has been moved from by then.
SessionInput::SessionInput(TrackSource& send, std::vector<std::reference_wrapper<TrackSource>> ducks)
    : send_(send), ducks_(std::move(ducks)), block_(SessionTracks::silence(ducks_.size(), blockFrames)) {}

std::size_t SessionInput::read(std::size_t frames) {
    // Checked before any source moves on, as block_ has no room for more.
    if (frames > blockFrames) {
        throw std::invalid_argument("a session reads a block of at most blockFrames at a time");
    }
    std::size_t longest = readPadded(send_, block_.send, frames);
    for (std::size_t track = 0; track < ducks_.size(); ++track) {
        // Counts of 0, 300 and 120 give 300, so 0 means that no track had anything left.
        longest = std::max(longest, readPadded(ducks_[track], block_.ducks[track], frames));
    }
    return longest;
}

void SessionInput::rewind() {
    send_.rewind();
    std::for_each(ducks_.begin(), ducks_.end(), [](TrackSource& duck) { duck.rewind(); });
}

std::size_t SessionInput::expectedFrames() const {
    std::size_t longest = send_.expectedFrames();
    for (const TrackSource& duck : ducks_) {
        longest = std::max(longest, duck.expectedFrames());
    }
    return longest;
}

} // namespace render
