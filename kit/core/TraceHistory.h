#pragma once

#include "kit/core/ProcessBlock.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

// One display point: the mono range of samplesPerPoint frames, and the beat
// at its first frame (-1 when the transport was not playing).
struct TracePoint {
    float min = 0.0f;
    float max = 0.0f;
    double beat = -1.0;
};

// Ring of display points written by the audio thread and read by the editor.
// Each field is a single machine word; writeCount is published after the
// point, so a reader that re-reads it can discard points overwritten meanwhile.
class TraceHistory {
public:
    static constexpr std::size_t capacity = 8192;

    void prepare(double sampleRate);
    void feed(const float* left, const float* right, std::uint32_t frames, const Transport& transport);

    // Editor side.
    std::uint64_t writeCount() const { return writeCount_.load(std::memory_order_acquire); }
    TracePoint point(std::uint64_t index) const;
    // The point, unless the writer may have overwritten it while it was read.
    std::optional<TracePoint> intactPoint(std::uint64_t index) const;
    // The oldest point that can be read intact once count points were written:
    // the slot the writer fills next is never trusted.
    static constexpr std::uint64_t oldestIntact(std::uint64_t count) {
        return count < capacity - 1 ? 0 : count - (capacity - 1);
    }
    double sampleRate() const { return sampleRate_; }
    std::uint32_t samplesPerPoint() const { return samplesPerPoint_; }

private:
    struct Slot {
        std::atomic<float> min{0.0f};
        std::atomic<float> max{0.0f};
        std::atomic<double> beat{-1.0};
    };

    // Keeps the mono values of frames of the point under construction.
    void keep(const float* left, const float* right, std::uint32_t frames);
    // A point's extremes with the beat of its first frame; end is the frame
    // after its last in the block the transport came with.
    void write(TracePoint point, std::uint32_t end, const Transport& transport);
    void publish(const TracePoint& point);

    std::array<Slot, capacity> points_{};
    std::atomic<std::uint64_t> writeCount_{0};
    double sampleRate_ = 48000.0;
    std::uint32_t samplesPerPoint_ = 48;
    std::vector<float> kept_ = std::vector<float>(samplesPerPoint_); // of the point under construction
    std::uint32_t pending_ = 0;                                      // its frames so far
};

} // namespace kit
