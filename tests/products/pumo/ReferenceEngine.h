#pragma once

#include "kit/core/ParamStore.h"
#include "kit/core/ProcessBlock.h"
#include "products/pumo/DuckBus.h"

#include <array>
#include <cstdint>

namespace pumotest {

// Which definition of the Duck path: the current one, or the original,
// which let detector levels of any size through and kept only the newest
// frames / 32 + 2 bus values of a block. The two agree on material below
// +6 dBFS heard from one sender on each letter.
enum class Definition { Current, Original };

// The Duck path written out frame by frame, straight from its definition,
// with nothing skipped: the shipped engine must match it bit for bit. It
// reads the parameters of the instance it shadows, and for a letter source
// it reads the same bus with a reader of its own.
class ReferenceEngine {
public:
    explicit ReferenceEngine(Definition definition = Definition::Current);

    void activate(double sampleRate, const kit::ParamStore& params);
    void reset(const kit::ParamStore& params);
    void process(const kit::ParamStore& params, const kit::ProcessBlock& block);

    float gainDb() const { return gainDb_; }
    float maxReduction() const { return maxReduction_; }

private:
    std::uint32_t readBus(int letter, std::uint32_t frames);

    Definition definition_;
    float maxReduction_ = 0.0f;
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

    qop::BusMapping bus_;
    qop::BusReader reader_;
    std::array<float, 256> readBuffer_{};
    bool readBusLastBlock_ = false;
};

} // namespace pumotest
