#pragma once

#include "kit/core/ParamStore.h"
#include "kit/core/ProcessBlock.h"
#include "kit/core/TraceHistory.h"
#include "products/pumo/bus/DuckBus.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pumotest {

// Which definition of the Duck path: the current one, or the original,
// which let detector levels of any size through and kept only the newest
// frames / 32 + 2 bus values of a block. The two agree on material below
// +6 dBFS heard from one sender on each letter.
enum class Definition { Current, Original };

// The engine written out frame by frame, straight from its definition, with
// nothing skipped: the shipped engine must match it bit for bit. It reads
// the parameters of the instance it shadows, and for a letter source it
// reads the same bus with a reader of its own. In Send mode it posts
// nothing: it keeps the peaks it would have posted.
class ReferenceEngine {
public:
    explicit ReferenceEngine(Definition definition = Definition::Current);

    void activate(double sampleRate, const kit::ParamStore& params);
    void reset(const kit::ParamStore& params);
    void process(const kit::ParamStore& params, const kit::ProcessBlock& block);

    float gainDb() const { return gainDb_; }
    // Every trace point, from the first block on: of the audio, and of the
    // ducking's linear gains in Duck mode.
    const std::vector<kit::TracePoint>& tracePoints() const { return audioTrace_.points; }
    const std::vector<kit::TracePoint>& gainPoints() const { return gainTrace_.points; }
    // The peaks of the Send path, in posting order, with their letters.
    struct Post {
        int letter;
        float peak;
    };
    const std::vector<Post>& posts() const { return posts_; }

private:
    void processDuck(const kit::ParamStore& params, const kit::ProcessBlock& block);
    void processSend(const kit::ParamStore& params, const kit::ProcessBlock& block);
    void post(int letter, const kit::ProcessBlock& block);
    // One point per samplesPerPoint frames: the extremes of the mono values.
    struct Trace {
        std::uint32_t pending = 0;
        float min = 0.0f;
        float max = 0.0f;
        std::vector<kit::TracePoint> points;
    };
    void feedTrace(Trace& trace, const float* left, const float* right, std::uint32_t frames,
                   const kit::Transport& transport) const;
    std::uint32_t readBus(int letter, std::uint32_t frames);

    Definition definition_;
    double sampleRate_ = 48000.0;
    float referenceFloor_ = 0.01f;
    float depth_ = -12.0f;
    float thresholdOffset_ = 16.0f;
    float releaseCoef_ = 0.0f;
    float envelope_ = 0.0f;
    float reference_ = 0.0f;
    float gainDb_ = 0.0f;
    float envelopeDecay_ = 0.0f;
    float referenceDecay_ = 0.0f;
    float attackCoef_ = 0.0f;

    float mixCoef_ = 1.0f;
    float mix_ = 0.0f;
    float mixTarget_ = 0.0f;
    float dryCoef_ = 1.0f;
    float dryWeight_ = 0.0f;
    float dryTarget_ = 0.0f;
    std::array<float, 1> leftRing_{}; // latency 0: one sample each
    std::array<float, 1> rightRing_{};
    static constexpr std::uint32_t dryDelay = 0;
    std::uint64_t writeIndex_ = 0;

    float muteCoef_ = 1.0f;
    float muteGain_ = 0.0f;
    float muteTarget_ = 0.0f;
    int postLetter_ = -1;
    float postPeak_ = 0.0f;
    std::uint32_t postCount_ = 0;
    std::vector<Post> posts_;

    double traceRate_ = 48000.0;
    std::uint32_t samplesPerPoint_ = 48;
    Trace audioTrace_;
    Trace gainTrace_;
    std::vector<float> gains_; // of a block

    qop::BusMapping bus_;
    qop::BusReader reader_;
    std::array<float, 256> readBuffer_{};
    bool readBusLastBlock_ = false;
};

} // namespace pumotest
