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
// The host's largest block, as far as the lookahead follows it: the delay
// and a block fit in a sender's ring four times over.
constexpr std::uint32_t lookaheadBlockLimit = 32768;
static_assert(2 * (2 * lookaheadBlockLimit + bus::framesPerPeak) <= bus::peaksPerSender * bus::framesPerPeak);

// A sender has finished every peak up to the start of a host cycle; the
// delayed frames end a peak's reach before it, wherever the positions fall
// among the peaks. Whole peaks: a host that plays latent tracks ahead moves
// their audio against the positions by the latency, and the peaks then still
// fall on the same frames of the audio.
std::uint32_t lookaheadFor(std::uint32_t maxFrames) {
    const std::uint32_t reach = std::min(maxFrames, lookaheadBlockLimit) + bus::framesPerPeak - 1;
    return (reach + bus::framesPerPeak - 1) / bus::framesPerPeak * bus::framesPerPeak;
}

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
    : params_(params), bus_(BusMapping::open(busName)), reader_(bus_), listener_(bus_), publisher_(bus_), peaks_(bus_) {
}

void DuckEngine::activate(double sampleRate, std::uint32_t maxFrames) {
    paramChangesSeen_.reset(); // the coefficients depend on the rate
    traceHistory_.prepare(sampleRate);
    gainHistory_.prepare(sampleRate);
    gain_.prepare(sampleRate);
    muteCoef_ = onePoleCoefficient(muteFadeMs, sampleRate);
    heartbeatRefreshFrames_ = static_cast<std::uint32_t>(std::max(1.0, sampleRate * heartbeatRefreshMs / 1000.0));
    // The lookahead delays the mixer's input, dry and wet alike.
    mixer_.prepare(sampleRate, 0);
    lookaheadFrames_ = lookaheadFor(maxFrames);
    line_.prepare(lookaheadFrames_);
    reset();
}

// A sender looks ahead as far as its duckers: a host that makes up for a
// latency by playing the track early, and gives its plug-ins the positions of
// their output (as Ardour does), then treats the kick and the ducked tracks
// alike, and the peaks keep the positions the duckers look for.
std::uint32_t DuckEngine::latencySamples(std::uint32_t maxFrames) const {
    const bool sends = choice::of<choice::Mode>(param(Mode)) == choice::Mode::Send;
    const bool onALetter = sends || choice::isLetter(choice::of<choice::Source>(param(Source)));
    return onALetter && param(Lookahead) > 0.5 ? lookaheadFor(maxFrames) : 0;
}

void DuckEngine::reset() {
    gain_.reset();
    line_.reset();
    readBusLastBlock_ = false;
    listening_ = false;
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
    lookahead_ = param(Lookahead) > 0.5;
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

void DuckEngine::stopListening() {
    listener_.release();
    listening_ = false;
    readBusLastBlock_ = false;
}

// At once when the timeline starts or the letter changes, else once enough frames passed.
void DuckEngine::keepSending(const kit::ProcessBlock& block) {
    const bool positioned = block.transport.position.has_value();
    sentWithoutTimeline_.store(!positioned, std::memory_order_relaxed);
    framesSinceSent_ += block.frames;
    if (!positioned || (sending_ && sendTo_ == sendingLetter_ && framesSinceSent_ < heartbeatRefreshFrames_)) {
        sending_ = sending_ && positioned;
        return;
    }
    publisher_.keepSlot(sendTo_, monotonicMs());
    sending_ = true;
    sendingLetter_ = sendTo_;
    framesSinceSent_ = 0;
}

// The line takes what the block brings before its frames are written: the
// host's input and output may be one buffer.
void DuckEngine::delaySent(const kit::ProcessBlock& block) {
    useLine(LineUse::Send);
    for (std::uint32_t start = 0; start < block.frames; start += LookaheadLine::maxChunkFrames) {
        const std::uint32_t frames = std::min(LookaheadLine::maxChunkFrames, block.frames - start);
        line_.push(block.inL + start, block.inR + start, nullptr, frames, std::nullopt);
        line_.pull(block.outL + start, block.outR + start, nullptr, frames, peaks_);
    }
}

void DuckEngine::processSend(const kit::ProcessBlock& block) {
    stopListening();
    keepSending(block);
    publisher_.post(sendTo_, block.inL, block.inR, block.frames, block.transport.position);
    traceHistory_.feed(block.inL, block.inR, block.frames, block.transport);
    const float* inL = block.inL;
    const float* inR = block.inR;
    if (lookahead_) {
        delaySent(block);
        inL = block.outL;
        inR = block.outR;
    } else {
        useLine(LineUse::None);
    }
    std::uint32_t i = 0;
    for (; i < block.frames && muteGain_ != muteTarget_; ++i) {
        smoothTowards(muteGain_, muteTarget_, muteCoef_);
        block.outL[i] = muteGain_ * inL[i];
        block.outR[i] = muteGain_ * inR[i];
    }
    // Smoothing that sits on its target stays there: the rest is scaled alike.
    scale(inL + i, block.outL + i, block.frames - i, muteGain_);
    scale(inR + i, block.outR + i, block.frames - i, muteGain_);
}

void DuckEngine::useLine(LineUse use) {
    if (use != lineUse_)
        line_.reset(); // what the line held is from before it was last used
    lineUse_ = use;
}

// At once on a new letter or back on the bus, else once enough frames passed.
inline void DuckEngine::keepListening(int letter, std::uint32_t frames) {
    framesSinceClaim_ += frames;
    if (listening_ && letter == claimedLetter_ && framesSinceClaim_ < heartbeatRefreshFrames_)
        return;
    claimedAtMs_ = monotonicMs();
    listener_.claim(letter, claimedAtMs_);
    listening_ = true;
    claimedLetter_ = letter;
    framesSinceClaim_ = 0;
}

inline std::span<const float> DuckEngine::readBus(int letter, std::uint32_t frames) {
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
    publisher_.releaseSlot();
    sending_ = false;
    const choice::Source source = source_;
    const bool fromSidechain = source == choice::Source::Sidechain && block.scL;
    const bool fromLetter = choice::isLetter(source);
    if (fromLetter && lookahead_) {
        processAhead(block, choice::letterOf(source));
        return;
    }
    useLine(LineUse::None);
    const float* detectorL = fromSidechain ? block.scL : block.inL;
    const float* detectorR = fromSidechain ? block.scR : block.inR;
    std::span<const float> busLevels;
    if (fromLetter) {
        keepListening(choice::letterOf(source), block.frames);
        busLevels = readBus(choice::letterOf(source), block.frames);
    } else {
        stopListening();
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

// The levels of the frames entering the line are also read as without
// lookahead and leave the line with their audio: where the ducker has no
// positions, and where no sender has the positions its delayed audio needs
// (senders whose hosts give them no timeline).
void DuckEngine::processAhead(const kit::ProcessBlock& block, int letter) {
    useLine(LineUse::Duck);
    const std::optional<std::int64_t> position = block.transport.position;
    duckedWithoutTimeline_.store(!position, std::memory_order_relaxed);
    keepListening(letter, block.frames);
    const std::span<const float> busLevels = readBus(letter, block.frames);
    peaks_.gather(letter, claimedAtMs_);

    const std::uint32_t n = block.frames;
    SpreadLevels spread(busLevels, n);
    std::array<float, framesPerRun> levels;
    std::array<float, framesPerRun> gains;
    std::array<float, framesPerRun> delayedL;
    std::array<float, framesPerRun> delayedR;
    static_assert(framesPerRun <= LookaheadLine::maxChunkFrames);
    for (std::uint32_t start = 0; start < n; start += framesPerRun) {
        const std::uint32_t frames = std::min(framesPerRun, n - start);
        spread.fill(levels.data(), frames);
        line_.push(block.inL + start, block.inR + start, levels.data(), frames,
                   position ? std::optional(*position + start) : std::nullopt);
        // The delay's silence first: nothing to duck, and the gain computer starts after it.
        const std::uint32_t silent = line_.pull(delayedL.data(), delayedR.data(), levels.data(), frames, peaks_);
        std::fill_n(block.outL + start, silent, 0.0f);
        std::fill_n(block.outR + start, silent, 0.0f);
        std::fill_n(gains.begin(), silent, 1.0f);
        const std::uint32_t heard = frames - silent;
        gain_.run(levels.data() + silent, gains.data() + silent, heard);
        mixer_.mix(delayedL.data() + silent, delayedR.data() + silent, gains.data() + silent,
                   block.outL + start + silent, block.outR + start + silent, heard);
        gainHistory_.feed(gains.data(), gains.data(), frames, {});
    }
    traceHistory_.feed(block.outL, block.outR, n, block.transport);
}

SenderStatus DuckEngine::senderStatus() const {
    const kit::ParamInfo& sendTo = pumoParams[SendTo];
    const int letter = static_cast<int>(param(SendTo));
    const std::string_view label =
        sendTo.choices[static_cast<std::size_t>(std::clamp(letter, 0, choice::letterCount - 1))];
    return qop::senderStatus(listenerCount(bus_, letter, monotonicMs(), &listener_), label,
                             sentWithoutTimeline_.load(std::memory_order_relaxed));
}

SenderStatus DuckEngine::duckerStatus() const {
    const auto source = choice::of<choice::Source>(param(Source));
    if (!choice::isLetter(source) || param(Lookahead) <= 0.5)
        return {};
    const kit::ParamInfo& listenTo = pumoParams[Source];
    const std::string_view label = listenTo.choices[static_cast<std::size_t>(source)];
    return lookaheadStatus(label, duckedWithoutTimeline_.load(std::memory_order_relaxed));
}

} // namespace qop
