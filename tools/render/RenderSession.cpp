/*
 * Plays a kick and the other tracks block by block through one sending instance and one ducking
 * instance per track. The constructor creates them and checks the module's parameter names,
 * applyToDucks turns typed text into values, and start joins these with the default routing.
 * playBlock hands the result over with the first block only, so settings applied after start do
 * not reach the instances. render is the whole loop; a caller with its own timing uses start and
 * playBlock instead.
 */
#include "tools/render/RenderSession.h"

#include <algorithm>
#include <stdexcept>

namespace render {

namespace {

constexpr std::uint32_t modeId = paramId("mode");
constexpr std::uint32_t sourceId = paramId("source");
constexpr std::uint32_t sendToId = paramId("send_to");
constexpr std::uint32_t lookaheadId = paramId("lookahead");
constexpr double duckMode = 0.0;
constexpr double sendMode = 1.0;
constexpr double letterA = 0.0;   // send_to's first choice
constexpr double listenToA = 2.0; // source's choices start with Sidechain and Input
// The kick plays first in every block, which makes a letter exact without
// the lookahead's delay: the sender and the ducks render with it off.
constexpr std::array sendStart{ParamValue{modeId, sendMode}, ParamValue{sendToId, letterA},
                               ParamValue{lookaheadId, 0.0}};
const std::array<float, blockFrames> silentBlock{};

// Every track must hold the block.
void requireBlock(const SessionTracks& tracks, std::size_t duckCount, std::uint32_t count) {
    // A track may be longer than the block: a last block of 200 frames fits buffers of 512.
    const auto tooShort = [count](const StereoSignal& track) {
        return track.left.size() < count || track.right.size() < count;
    };
    if (count > blockFrames || tracks.ducks.size() != duckCount || tooShort(tracks.send) ||
        std::any_of(tracks.ducks.begin(), tracks.ducks.end(), tooShort)) {
        throw std::invalid_argument("a block needs a track of its length for the kick and for each Duck instance");
    }
}

InputChannels channelsOf(const StereoSignal& signal) {
    return {signal.left.data(), signal.right.data()};
}

OutputChannels channelsOf(StereoSignal& signal) {
    return {signal.left.data(), signal.right.data()};
}

} // namespace

// Members are built in the order of their declaration, so the private bus is in place before the
// first instance looks for it. The instances are given the address of host_, which stays valid
// because the bus member makes the session impossible to copy or move.
RenderSession::RenderSession(const tools::ClapModule& module, std::size_t duckCount, clap_host_t host)
    : host_(host), sender_(module, host_) {
    // Without this, growth would move instances already made, each with 8192 bytes of input copies
    // (4 channels of 512 floats).
    duckers_.reserve(duckCount);
    for (std::size_t index = 0; index < duckCount; ++index) {
        duckers_.emplace_back(module, host_);
    }
    requireKnownParams();
}

// Settings go by id: a module whose ids mean something else would be set wrongly without a word.
void RenderSession::requireKnownParams() const {
    for (const ParamKey& param : paramKeys) {
        const std::string name = sender_.paramName(param.id);
        // An id the module lacks yields an empty name, which matches no entry of the table and so
        // fails here too.
        if (name != param.name) {
            throw UsageError("the module's parameter " + std::to_string(param.id) + " is \"" + name + "\", not \"" +
                             std::string(param.name) + "\": not a Pumo this tool knows");
        }
    }
}

void RenderSession::applyToDucks(std::span<const ParamSetting> settings) {
    for (const ParamSetting& setting : settings) {
        // The sender does the reading for the Duck instances: all come from the same module, so
        // they read text alike.
        const std::optional<double> value = sender_.valueFromText(setting.param.id, setting.valueText);
        if (!value) {
            throw UsageError("cannot read \"" + setting.valueText + "\" as a value for " +
                             std::string(setting.param.key));
        }
        duckSettings_.push_back({setting.param, *value});
    }
}

std::string RenderSession::duckSettingsText() const {
    std::string text;
    for (const AppliedSetting& setting : duckSettings_) {
        text.append(text.empty() ? "" : ", ")
            .append(setting.param.key)
            .append(" ")
            .append(sender_.textOf(setting.param.id, setting.value));
    }
    return text;
}

// The routing first: a later value for the same id wins, so --set may change it.
std::vector<ParamValue> RenderSession::duckStartValues() const {
    // With source set to Sidechain, its first choice, the list holds source 2 and further on
    // source 0. Both arrive at frame 0 in list order, so 0 remains.
    std::vector<ParamValue> values{{modeId, duckMode}, {sourceId, listenToA}, {lookaheadId, 0.0}};
    for (const AppliedSetting& setting : duckSettings_) {
        values.push_back({setting.param.id, setting.value});
    }
    return values;
}

void RenderSession::render(SessionInput& input, int sampleRate, const BlockHandler& played) {
    start(sampleRate);
    // One set of buffers serves all blocks, so the handler must copy what it wants to keep before
    // it returns.
    SessionTracks output = SessionTracks::silence(duckers_.size(), blockFrames);
    while (const std::size_t frames = input.read(blockFrames)) {
        playBlock(input.block(), static_cast<std::uint32_t>(frames), output);
        played(input.block(), output, frames);
    }
}

void RenderSession::start(int sampleRate) {
    sender_.start(sampleRate);
    std::for_each(duckers_.begin(), duckers_.end(), [sampleRate](PluginInstance& ducker) { ducker.start(sampleRate); });
    duckStart_ = duckStartValues();
    startValuesDue_ = true;
}

// A host's parameter changes come with the block they start at: the routing with the first.
void RenderSession::playBlock(const SessionTracks& input, std::uint32_t count, SessionTracks& output) {
    // Both checks come before anything plays, so a refused block leaves the clock and the pending
    // start values untouched.
    requireBlock(input, duckers_.size(), count);
    requireBlock(output, duckers_.size(), count);
    const auto changes = [this](std::span<const ParamValue> values) {
        return startValuesDue_ ? values : std::span<const ParamValue>();
    };
    const InputChannels silence{silentBlock.data(), silentBlock.data()};
    // The sender has to run before the loop below: with lookahead off, the Duck instances depend
    // on this block's kick being on the bus already. All get the same steadyTime_, so they agree
    // on the block's position.
    sender_.process(channelsOf(input.send), silence, channelsOf(output.send), count, changes(sendStart), steadyTime_);
    for (std::size_t track = 0; track < duckers_.size(); ++track) {
        duckers_[track].process(channelsOf(input.ducks[track]), channelsOf(input.send), channelsOf(output.ducks[track]),
                                count, changes(duckStart_), steadyTime_);
    }
    // Cleared only after the loop, because each Duck instance's call still consults it.
    startValuesDue_ = false;
    // Counts frames played, not a place in the track, so it keeps rising when a player loops:
    // three full blocks bring it to 1536.
    steadyTime_ += count;
}

} // namespace render
