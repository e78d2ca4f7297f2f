#include "products/pumo/engine/DuckEngine.h"

#include "products/pumo/bus/BlockValues.h"
#include "products/pumo/dsp/DetectorLevels.h"
#include "products/pumo/dsp/OnePole.h"
#include "products/pumo/tables/PumoParams.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qop {

namespace {

constexpr double muteFadeMs = 20.0;
constexpr std::uint32_t framesPerRun = DuckGain::maxRunFrames;
// A listener counts while its heartbeat is younger than a second: refreshing
// it every few milliseconds of audio, not in every block, saves a clock read
// and the slot's stores in most small blocks.
constexpr double heartbeatRefreshMs = 5.0;

float muteGainFor(double mute) {
    return mute > 0.5 ? 0.0f : 1.0f;
}

float mixFor(double percent) {
    return static_cast<float>(percent / 100.0);
}

// A plain loop, so that it vectorises; the output may be the input.
void scale(const float* input, float* output, std::uint32_t frames, float gain) {
    for (std::uint32_t i = 0; i < frames; ++i)
        output[i] = gain * input[i];
}

// Delta plays only what the ducking took away: no dry signal.
float dryWeightFor(double delta) {
    return delta > 0.5 ? 0.0f : 1.0f;
}

} // namespace

DuckEngine::DuckEngine(const kit::ParamStore& params, std::string_view busName)
    : params_(params), bus_(BusMapping::open(busName)), reader_(bus_), listener_(bus_), publisher_(bus_) {}

void DuckEngine::activate(double sampleRate, std::uint32_t latencySamples) {
    paramChangesSeen_.reset(); // the coefficients depend on the rate
    traceHistory_.prepare(sampleRate);
    gainHistory_.prepare(sampleRate);
    gain_.prepare(sampleRate);
    muteCoef_ = onePoleCoefficient(muteFadeMs, sampleRate);
    heartbeatRefreshFrames_ = static_cast<std::uint32_t>(std::max(1.0, sampleRate * heartbeatRefreshMs / 1000.0));
    mixer_.prepare(sampleRate, latencySamples);
    reset();
}

void DuckEngine::reset() {
    gain_.reset();
    readBusLastBlock_ = false;
    muteGain_ = muteTarget_ = muteGainFor(param(Mute));
    mixer_.reset(mixFor(param(Mix)), dryWeightFor(param(Delta)));
}

void DuckEngine::settleSmoothing() {
    muteGain_ = muteTarget_ = muteGainFor(param(Mute));
    mixer_.settle(mixFor(param(Mix)), dryWeightFor(param(Delta)));
}

void DuckEngine::workOutParameters(std::uint64_t changes) {
    paramChangesSeen_ = changes;
    mode_ = choice::of<choice::Mode>(param(Mode));
    source_ = choice::of<choice::Source>(param(Source));
    sendTo_ = static_cast<int>(param(SendTo));
    muteTarget_ = muteGainFor(param(Mute));
    gain_.setParameters(param(Depth), param(Sensitivity), param(Release));
    mixer_.setTargets(mixFor(param(Mix)), dryWeightFor(param(Delta)));
}

void DuckEngine::process(const kit::ProcessBlock& block) {
    followParameters();
    if (mode_ == choice::Mode::Send)
        processSend(block);
    else
        processDuck(block);
}

void DuckEngine::processSend(const kit::ProcessBlock& block) {
    listener_.release();
    readBusLastBlock_ = false;
    publisher_.post(sendTo_, block.inL, block.inR, block.frames);
    traceHistory_.feed(block.inL, block.inR, block.frames, block.transport);
    std::uint32_t i = 0;
    for (; i < block.frames && muteGain_ != muteTarget_; ++i) {
        smoothTowards(muteGain_, muteTarget_, muteCoef_);
        block.outL[i] = muteGain_ * block.inL[i];
        block.outR[i] = muteGain_ * block.inR[i];
    }
    // Smoothing that sits on its target stays there: the rest is scaled alike.
    scale(block.inL + i, block.outL + i, block.frames - i, muteGain_);
    scale(block.inR + i, block.outR + i, block.frames - i, muteGain_);
}

// At once on a new letter or back on the bus, else once enough frames passed.
inline void DuckEngine::keepListening(int letter, std::uint32_t frames) {
    framesSinceClaim_ += frames;
    if (readBusLastBlock_ && letter == claimedLetter_ && framesSinceClaim_ < heartbeatRefreshFrames_)
        return;
    listener_.claim(letter, monotonicMs());
    claimedLetter_ = letter;
    framesSinceClaim_ = 0;
}

inline std::span<const float> DuckEngine::readBus(int letter, std::uint32_t frames) {
    keepListening(letter, frames);
    const std::span<float> buffer(readBuffer_);
    // Back on the bus after a block away (another source, Send mode, a
    // reset): what is unread is from then, so only the newest that one
    // sender posts in a block count.
    if (!readBusLastBlock_) {
        readBusLastBlock_ = true;
        return buffer.first(reader_.read(letter, buffer.data(), oneSendersValues(frames)));
    }
    // Otherwise every value since the last block: with two senders on the
    // letter the newest alone would mostly be the last sender's.
    return foldOntoBlock(buffer.first(reader_.read(letter, buffer.data(), bus::entryCount)), frames);
}

void DuckEngine::processDuck(const kit::ProcessBlock& block) {
    const choice::Source source = source_;
    const bool fromSidechain = source == choice::Source::Sidechain && block.scL;
    const bool fromLetter = choice::isLetter(source);
    const float* detectorL = fromSidechain ? block.scL : block.inL;
    const float* detectorR = fromSidechain ? block.scR : block.inR;
    std::span<const float> busLevels;
    if (fromLetter) {
        busLevels = readBus(choice::letterOf(source), block.frames);
    } else {
        listener_.release();
        readBusLastBlock_ = false;
    }

    // Runs of frames: the levels and the mixing of a run are plain loops
    // that vectorise; only the gain computer goes frame by frame.
    const std::uint32_t n = block.frames;
    SpreadLevels spread(busLevels, n);
    std::array<float, framesPerRun> levels;
    std::array<float, framesPerRun> gains;
    for (std::uint32_t start = 0; start < n; start += framesPerRun) {
        const std::uint32_t frames = std::min(framesPerRun, n - start);
        if (fromLetter)
            spread.fill(levels.data(), frames);
        else
            channelLevels(detectorL + start, detectorR + start, levels.data(), frames);
        gain_.run(levels.data(), gains.data(), frames);
        mixer_.mix(block.inL + start, block.inR + start, gains.data(), block.outL + start, block.outR + start, frames);
        gainHistory_.feed(gains.data(), gains.data(), frames, {});
    }
    traceHistory_.feed(block.outL, block.outR, n, block.transport);
}

SenderStatus DuckEngine::senderStatus() const {
    const kit::ParamInfo& sendTo = pumoParams[SendTo];
    const int letter = static_cast<int>(param(SendTo));
    const std::string_view label =
        sendTo.choices[static_cast<std::size_t>(std::clamp(letter, 0, choice::letterCount - 1))];
    return qop::senderStatus(listenerCount(bus_, letter, monotonicMs(), &listener_), label);
}

} // namespace qop
