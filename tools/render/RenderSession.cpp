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
const std::array<float, blockFrames> silentBlock{};

// A host's parameter changes come with the block they start at.
std::span<const ParamValue> changesAt(std::size_t frame, const std::vector<ParamValue>& startValues) {
    return frame == 0 ? std::span<const ParamValue>(startValues) : std::span<const ParamValue>();
}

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

RenderSession::RenderSession(const tools::ClapModule& module, std::size_t duckCount)
    : host_(renderHost()), sender_(module, host_) {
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
    requireEqualLengths(input);
    if (input.ducks.size() != duckers_.size()) {
        throw std::invalid_argument("a render needs one track per Duck instance");
    }
    const std::size_t frames = input.send.frames();
    SessionTracks output{StereoSignal::silence(frames), std::vector(duckers_.size(), StereoSignal::silence(frames))};
    sender_.start(sampleRate);
    std::for_each(duckers_.begin(), duckers_.end(), [sampleRate](PluginInstance& ducker) { ducker.start(sampleRate); });

    const std::vector<ParamValue> sendStart{{modeId, sendMode}, {sendToId, letterA}};
    const std::vector<ParamValue> duckStart = duckStartValues();
    const InputChannels silence{silentBlock.data(), silentBlock.data()};
    for (std::size_t frame = 0; frame < frames; frame += blockFrames) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(blockFrames, frames - frame));
        const auto time = static_cast<std::int64_t>(frame);
        sender_.process(inputAt(input.send, frame), silence, outputAt(output.send, frame), count,
                        changesAt(frame, sendStart), time);
        for (std::size_t track = 0; track < duckers_.size(); ++track) {
            duckers_[track].process(inputAt(input.ducks[track], frame), inputAt(input.send, frame),
                                    outputAt(output.ducks[track], frame), count, changesAt(frame, duckStart), time);
        }
        progress(static_cast<double>(frame + count) / static_cast<double>(frames));
    }
    return output;
}

} // namespace render
