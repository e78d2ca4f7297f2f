#pragma once

#include "kit/core/ParamStore.h"
#include "kit/core/ProcessBlock.h"
#include "kit/core/TraceHistory.h"
#include "products/pumo/bus/DuckBus.h"
#include "products/pumo/dsp/DryWetMixer.h"
#include "products/pumo/dsp/DuckGain.h"
#include "products/pumo/engine/LookaheadLine.h"
#include "products/pumo/engine/SenderStatus.h"
#include "products/pumo/tables/PumoParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qop {

// The ducker's sound: it ducks the block when its source hits, or sends the
// block's hits on a letter of the duck bus, reading the values of the
// parameter table from the store. Format and editor live above it.
class DuckEngine {
public:
    // The store outlives the engine; the bus is mapped by its name.
    DuckEngine(const kit::ParamStore& params, std::string_view busName);

    // Audio thread, as the plug-in's operations of the same names; maxFrames:
    // the largest block the host announced.
    void activate(double sampleRate, std::uint32_t maxFrames);
    void reset();
    void settleSmoothing();
    void process(const kit::ProcessBlock& block);

    // Editor feeds (main thread).
    const kit::TraceHistory& traceHistory() const { return traceHistory_; }
    // The ducking gains (linear) in Duck mode, as display points in the audio's time.
    const kit::TraceHistory& gainHistory() const { return gainHistory_; }
    SenderStatus senderStatus() const;
    // What a ducker's status line shows; empty where it has nothing to say.
    SenderStatus duckerStatus() const;
    // Lookahead's delay while it sends or ducks on a letter, else 0. Any thread.
    std::uint32_t latencySamples(std::uint32_t maxFrames) const;

    const DuckGain& duckGain() const { return gain_; }

private:
    // What the lookahead line holds: nothing, a sender's audio or a ducker's.
    enum class LineUse { None, Send, Duck };

    // Ids are positions in the table: a value is read without a search.
    double param(ParamId id) const { return params_.valueAt(id); }
    // What the blocks take from the parameters, worked out again only after a change.
    void followParameters() {
        if (const std::uint64_t changes = params_.changeCount(); changes != paramChangesSeen_)
            workOutParameters(changes);
    }
    void workOutParameters(std::uint64_t changes);
    void processSend(const kit::ProcessBlock& block);
    // Send with lookahead: the block's input into its output, delayed as far as a ducker's.
    void delaySent(const kit::ProcessBlock& block);
    void useLine(LineUse use);
    void processDuck(const kit::ProcessBlock& block);
    // Duck on a letter with lookahead: the input delayed, the levels of its positions.
    void processAhead(const kit::ProcessBlock& block, int letter);
    // Holds the listener slot on letter, its heartbeat refreshed every few milliseconds of audio.
    void keepListening(int letter, std::uint32_t frames);
    // Holds the sender slot while the timeline plays, refreshed alike.
    void keepSending(const kit::ProcessBlock& block);
    void stopListening();
    // The bus values that make the block's detector levels, when listening to a letter.
    std::span<const float> readBus(int letter, std::uint32_t frames);

    const kit::ParamStore& params_;
    std::optional<std::uint64_t> paramChangesSeen_; // none: work everything out at the next block
    choice::Mode mode_ = choice::Mode::Duck;
    choice::Source source_ = choice::Source::Sidechain;
    int sendTo_ = 0;
    bool lookahead_ = false;
    LineUse lineUse_ = LineUse::None; // what the last block put through the lookahead line
    kit::TraceHistory traceHistory_;
    kit::TraceHistory gainHistory_;
    DuckGain gain_;
    float muteCoef_ = 1.0f;
    float muteGain_ = 0.0f;
    float muteTarget_ = 0.0f;
    DryWetMixer mixer_;
    BusMapping bus_;
    BusReader reader_;
    BusListener listener_;
    BusPublisher publisher_;
    PositionedPeaks peaks_;
    LookaheadLine line_;
    std::uint32_t lookaheadFrames_ = 0; // the line's delay, worked out at activate
    // The last Send block, and the last block through the lookahead, had no position.
    std::atomic<bool> sentWithoutTimeline_{false};
    std::atomic<bool> duckedWithoutTimeline_{false};
    std::array<float, bus::entryCount> readBuffer_{}; // what one read writes at most
    bool readBusLastBlock_ = false;
    bool listening_ = false;
    int claimedLetter_ = -1;
    std::uint32_t framesSinceClaim_ = 0;
    std::int64_t claimedAtMs_ = 0;
    bool sending_ = false;
    int sendingLetter_ = -1;
    std::uint32_t framesSinceSent_ = 0;
    std::uint32_t heartbeatRefreshFrames_ = 1;
};

} // namespace qop
