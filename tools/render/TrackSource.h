#pragma once

#include "tools/render/Signal.h"

#include <cstddef>

namespace render {

// A track's audio, handed out block by block, so that no track need be held whole.
class TrackSource {
public:
    virtual ~TrackSource() = default;

    // Up to frames more frames, into the start of the block's channels (which hold at least that
    // many); fewer only where the track ends.
    virtual std::size_t read(StereoSignal& block, std::size_t frames) = 0;
    // From the start again.
    virtual void rewind() = 0;
    // The length as known before reading, e.g. from a file's header: for progress, not a promise.
    virtual std::size_t expectedFrames() const = 0;
};

// A track held in memory, such as the generated demo.
class SignalSource final : public TrackSource {
public:
    explicit SignalSource(StereoSignal signal) : signal_(std::move(signal)) {}

    std::size_t read(StereoSignal& block, std::size_t frames) override;
    void rewind() override { position_ = 0; }
    std::size_t expectedFrames() const override { return signal_.frames(); }

private:
    StereoSignal signal_;
    std::size_t position_ = 0;
};

} // namespace render
