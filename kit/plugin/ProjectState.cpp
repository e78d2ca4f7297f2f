// The project state the host saves: parameters, editor values and the
// preset and A/B entries, as one state text.
#include "kit/plugin/Plugin.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace kit {

namespace {

constexpr std::string_view zoomKey = "ui.zoom";
constexpr std::string_view glowKey = "ui.glow";
constexpr std::string_view trailsKey = "ui.trails";
constexpr std::string_view abKey = "kit.ab";
constexpr std::string_view presetKey = "kit.preset";
constexpr std::string_view otherKey = "kit.other";

// The nearest level, the lower one on a tie; none for a value that is no number.
std::optional<float> snapToLevel(double value, const ui::StageLevels& levels) {
    if (std::isnan(value))
        return std::nullopt;
    const float v = static_cast<float>(std::clamp(value, double{levels.front()}, double{levels.back()}));
    return levels[ui::levelIndex(v, levels)];
}

// A carriage return does not survive a save (the reader drops one that ends a
// line, escapeText drops them all, and without it a line of the other setting
// may read as another kind of line), so a restored text keeps none.
std::string withoutCarriageReturns(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [](char c) { return c != '\r'; });
    return kept;
}

} // namespace

std::string Plugin::saveState() const {
    NumberEntries numbers{{std::string(zoomKey), zoom_}};
    const ui::StageSettings defaults;
    if (stageSettings_.glow != defaults.glow || stageSettings_.trails != defaults.trails) {
        numbers.push_back({std::string(glowKey), stageSettings_.glow});
        numbers.push_back({std::string(trailsKey), stageSettings_.trails});
    }
    saveExtraNumbers(numbers);
    TextEntries texts;
    saveExtraTexts(texts);
    if (!presetName_.empty())
        texts.push_back({std::string(presetKey), presetName_});
    if (otherSetting_) {
        numbers.push_back({std::string(abKey), abSide_ ? 1.0 : 0.0});
        texts.push_back({std::string(otherKey), escapeText(otherSetting_->serialise())});
    }
    return writeStateText(params_, numbers, texts);
}

bool Plugin::loadState(std::string_view text) {
    NumberEntries numbers;
    TextEntries texts;
    const std::vector<double> before = params_.values();
    if (!readStateText(text, params_, numbers, &texts))
        return false;
    settleIfIdle();

    loadExtraTexts(texts);
    for (const TextEntry& entry : texts)
        if (entry.name == presetKey)
            presetName_ = withoutCarriageReturns(entry.value);
    for (const NumberEntry& entry : numbers) {
        if (entry.key == zoomKey)
            setZoom(entry.value);
        else if (entry.key == glowKey)
            stageSettings_.glow = snapToLevel(entry.value, ui::glowLevels).value_or(stageSettings_.glow);
        else if (entry.key == trailsKey)
            stageSettings_.trails = snapToLevel(entry.value, ui::trailsLevels).value_or(stageSettings_.trails);
    }
    // A host may take a rescan for an edit of the project: ask only when a value moved.
    if (params_.values() != before)
        rescan(CLAP_PARAM_RESCAN_VALUES);
    loadExtraNumbers(numbers);

    history_.clear();
    beforeChange_.reset();
    changeDepth_ = 0;
    abSide_ = false;
    otherSetting_.reset();
    for (const NumberEntry& entry : numbers)
        if (entry.key == abKey)
            abSide_ = entry.value != 0.0;
    for (const TextEntry& entry : texts) {
        if (entry.name != otherKey)
            continue;
        const Snapshot playing = captureSnapshot(nullptr);
        otherSetting_ = Snapshot::deserialise(withoutCarriageReturns(unescapeText(entry.value)), &playing);
    }
    return true;
}

Snapshot Plugin::captureSnapshot(const Snapshot* base) const {
    if (!base)
        base = history_.newest();
    TextEntries texts;
    saveExtraTexts(texts);
    Snapshot snapshot;
    snapshot.state = writeStateText(params_, {}, {});
    for (TextEntry& entry : texts) {
        auto value = Snapshot::sharedValue(base, entry.name, entry.value);
        snapshot.texts.push_back({std::move(entry.name), std::move(value)});
    }
    snapshot.preset = presetName_;
    return snapshot;
}

} // namespace kit
