#include "tools/render/RenderSession.h"

#include <algorithm>
#include <stdexcept>

namespace render {

namespace {

constexpr std::uint32_t modeId = paramId("mode");
constexpr std::uint32_t sourceId = paramId("source");
constexpr std::uint32_t sendToId = paramId("send_to");
constexpr double duckMode = 0.0;
constexpr double sendMode = 1.0;
constexpr double letterA = 0.0;   // send_to's first choice
constexpr double listenToA = 2.0; // source's choices start with Sidechain and Input
constexpr std::array sendStart{ParamValue{modeId, sendMode}, ParamValue{sendToId, letterA}};
const std::array<float, blockFrames> silentBlock{};

void requireEqualLengths(const SessionTracks& tracks) {
    const auto differs = [&tracks](const StereoSignal& duck) { return duck.frames() != tracks.send.frames(); };
    if (std::any_of(tracks.ducks.begin(), tracks.ducks.end(), differs)) {
        throw std::invalid_argument("the tracks of a render must all be of one length");
    }
}

InputChannels inputAt(const StereoSignal& signal, std::size_t frame) {
    return {signal.left.data() + frame, signal.right.data() + frame};
}

OutputChannels outputAt(StereoSignal& signal, std::size_t frame) {
    return {signal.left.data() + frame, signal.right.data() + frame};
}

} // namespace

RenderSession::RenderSession(const tools::ClapModule& module, std::size_t duckCount, clap_host_t host)
    : host_(host), sender_(module, host_) {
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
        if (name != param.name) {
            throw UsageError("the module's parameter " + std::to_string(param.id) + " is \"" + name + "\", not \"" +
                             std::string(param.name) + "\": not a Pumo this tool knows");
        }
    }
}

void RenderSession::applyToDucks(std::span<const ParamSetting> settings) {
    for (const ParamSetting& setting : settings) {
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
    std::vector<ParamValue> values{{modeId, duckMode}, {sourceId, listenToA}};
    for (const AppliedSetting& setting : duckSettings_) {
        values.push_back({setting.param.id, setting.value});
    }
    return values;
}

SessionTracks RenderSession::render(const SessionTracks& input, int sampleRate,
                                    const std::function<void(double)>& progress) {
    start(input, sampleRate);
    const std::size_t frames = input.send.frames();
    SessionTracks output{StereoSignal::silence(frames), std::vector(duckers_.size(), StereoSignal::silence(frames))};
    for (std::size_t frame = 0; frame < frames; frame += blockFrames) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(blockFrames, frames - frame));
        playBlock(input, frame, count, output, frame);
        progress(static_cast<double>(frame + count) / static_cast<double>(frames));
    }
    return output;
}

void RenderSession::start(const SessionTracks& input, int sampleRate) {
    requireEqualLengths(input);
    if (input.ducks.size() != duckers_.size()) {
        throw std::invalid_argument("a render needs one track per Duck instance");
    }
    sender_.start(sampleRate);
    std::for_each(duckers_.begin(), duckers_.end(), [sampleRate](PluginInstance& ducker) { ducker.start(sampleRate); });
    duckStart_ = duckStartValues();
    startValuesDue_ = true;
}

// A host's parameter changes come with the block they start at: the routing with the first.
void RenderSession::playBlock(const SessionTracks& input, std::size_t frame, std::uint32_t count, SessionTracks& output,
                              std::size_t outputFrame) {
    const auto changes = [this](std::span<const ParamValue> values) {
        return startValuesDue_ ? values : std::span<const ParamValue>();
    };
    const InputChannels silence{silentBlock.data(), silentBlock.data()};
    sender_.process(inputAt(input.send, frame), silence, outputAt(output.send, outputFrame), count, changes(sendStart),
                    steadyTime_);
    for (std::size_t track = 0; track < duckers_.size(); ++track) {
        duckers_[track].process(inputAt(input.ducks[track], frame), inputAt(input.send, frame),
                                outputAt(output.ducks[track], outputFrame), count, changes(duckStart_), steadyTime_);
    }
    startValuesDue_ = false;
    steadyTime_ += count;
}

} // namespace render
