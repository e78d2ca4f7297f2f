#pragma once

#include "tools/render/TrackSource.h"

#include <functional>
#include <vector>

namespace render {

// The tracks of a session, all of one length: whole, or one block of each.
struct SessionTracks {
    StereoSignal send;
    std::vector<StereoSignal> ducks;

    static SessionTracks silence(std::size_t duckCount, std::size_t frames);
};

// The tracks of a session read together, block by block: a track that ends before the longest
// one goes on in silence, and the session ends with the longest.
class SessionInput {
public:
    // The sources must outlive this.
    SessionInput(TrackSource& send, std::vector<std::reference_wrapper<TrackSource>> ducks);

    // The next frames (at most blockFrames) of every track into block(); 0 once all have ended.
    std::size_t read(std::size_t frames);
    void rewind();

    const SessionTracks& block() const { return block_; }
    std::size_t duckCount() const { return ducks_.size(); }
    // The longest track's expected length, for progress.
    std::size_t expectedFrames() const;

private:
    TrackSource& send_;
    std::vector<std::reference_wrapper<TrackSource>> ducks_;
    SessionTracks block_;
};

} // namespace render
