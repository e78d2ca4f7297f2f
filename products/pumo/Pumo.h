#pragma once

#include "kit/core/Plugin.h"
#include "kit/core/TraceHistory.h"
#include "products/pumo/DryWetMixer.h"
#include "products/pumo/DuckBus.h"
#include "products/pumo/DuckGain.h"
#include "products/pumo/PumoParams.h"
#include "products/pumo/SenderStatus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qop {

// The ducker: a kit::Plugin that ducks its track when its source hits, or
// sends its own hits on a letter of the duck bus.
class Pumo final : public kit::Plugin {
public:
    Pumo(const clap_host* host, const clap_plugin_descriptor* descriptor);

    void activate(double sampleRate) override;
    void reset() override;
    void settleSmoothing() override;
    void process(kit::ProcessBlock& block) override;
    kit::EditorSize editorSize() const override { return {528.0f, 640.0f}; }
    void buildView(kit::ui::View& view) override;
    int viewVariant() const override;
    std::string_view description() const override;
    bool hasSidechain() const override { return true; }

    // Editor feeds (main thread).
    const kit::TraceHistory& traceHistory() const { return traceHistory_; }
    // The ducking gains (linear) in Duck mode, as display points in the audio's time.
    const kit::TraceHistory& gainHistory() const { return gainHistory_; }
    SenderStatus senderStatus() const;

    const DuckGain& duckGain() const { return gain_; }

private:
    // Ids are positions in the table: a value is read without a search.
    double param(ParamId id) const { return params().valueAt(id); }
    // What the blocks take from the parameters, worked out again only after a change.
    void followParameters() {
        if (const std::uint64_t changes = params().changeCount(); changes != paramChangesSeen_)
            workOutParameters(changes);
    }
    void workOutParameters(std::uint64_t changes);
    void processSend(const kit::ProcessBlock& block);
    void processDuck(const kit::ProcessBlock& block);
    // Holds the listener slot on letter, its heartbeat refreshed every few milliseconds of audio.
    void keepListening(int letter, std::uint32_t frames);
    // The bus values that make the block's detector levels, when listening to a letter.
    std::span<const float> readBus(int letter, std::uint32_t frames);

    std::optional<std::uint64_t> paramChangesSeen_; // none: work everything out at the next block
    choice::Mode mode_ = choice::Mode::Duck;
    choice::Source source_ = choice::Source::Sidechain;
    int sendTo_ = 0;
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
    std::array<float, bus::entryCount> readBuffer_{};
    bool readBusLastBlock_ = false;
    int claimedLetter_ = -1;
    std::uint32_t framesSinceClaim_ = 0;
    std::uint32_t heartbeatRefreshFrames_ = 1;
};

} // namespace qop
